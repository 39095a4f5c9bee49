#include "app/QuilletUI/artwork_files.hpp"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>

namespace quillet::ui {

ArtworkFiles::ArtworkFiles(QString folder) : folder_(std::move(folder)) {}

// The file stays behind the app: the desktop may still show it after the app has gone.
ArtworkFiles::~ArtworkFiles() = default;

QString ArtworkFiles::defaultFolder(const QProcessEnvironment& environment) {
    QString cache = environment.value(QStringLiteral("XDG_CACHE_HOME"));
    if (!QDir::isAbsolutePath(cache))
        cache = environment.value(QStringLiteral("HOME"), QDir::homePath()) + "/.cache";
    return cache + "/quillet/now-playing";
}

std::expected<QUrl, QString> ArtworkFiles::keep(const QUrl& source, const QByteArray& picture) {
    if (!QDir().mkpath(folder_)) return std::unexpected("cannot make the folder " + folder_);
    QBuffer buffer;
    buffer.setData(picture);
    buffer.open(QIODevice::ReadOnly);
    QString extension = QString::fromLatin1(QImageReader::imageFormat(&buffer));
    if (extension == QLatin1String("jpeg")) extension = QStringLiteral("jpg");
    // Named after the URL, so that a desktop which caches pictures by their URL never shows the
    // previous picture for a new one.
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(source.toEncoded(), QCryptographicHash::Sha256).toHex());
    const QString path = folder_ + "/" + name + (extension.isEmpty() ? "" : "." + extension);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() || !file.commit())
        return std::unexpected("cannot write " + path + ": " + file.errorString());
    if (!kept_.isEmpty() && kept_ != path) QFile::remove(kept_);
    kept_ = path;
    return QUrl::fromLocalFile(path);
}

}  // namespace quillet::ui
