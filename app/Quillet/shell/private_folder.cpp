/*
 * Creates the folder or takes the one already there, then judges what really stands at the path.
 */
#include "app/Quillet/shell/private_folder.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillet::app {

std::expected<void, QString> makePrivateFolder(const QString& path, uid_t owner) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no error yet: the lstat check below decides whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(QStringLiteral("Cannot make the folder %1.").arg(path));
    struct stat status {};
    // lstat does not follow links, so a link to a folder fails S_ISDIR.
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != owner)
        return std::unexpected(
            QStringLiteral("Cannot use the folder %1: it is not a folder of this user.").arg(path));
    // For example, an existing folder with mode 0755 is changed to 0700.
    if ((status.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return std::unexpected(QStringLiteral("Cannot make the folder %1 private.").arg(path));
    return {};
}

}  // namespace quillet::app
