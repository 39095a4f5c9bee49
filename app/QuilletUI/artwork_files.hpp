#pragma once

#include <expected>

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

namespace quillet::ui {

// Keeps the now-playing picture as a file that the desktop can open: one file in `folder`,
// named after the picture's URL, replaced (and the previous file removed) when another picture
// is kept. Main thread only.
class ArtworkFiles {
  public:
    explicit ArtworkFiles(QString folder);
    ~ArtworkFiles();
    ArtworkFiles(const ArtworkFiles&) = delete;
    ArtworkFiles& operator=(const ArtworkFiles&) = delete;

    // $XDG_CACHE_HOME/quillet/now-playing, where the variable counts only when it holds an
    // absolute path; else ~/.cache/quillet/now-playing.
    static QString defaultFolder(const QProcessEnvironment& environment);

    // Writes `picture` (the bytes downloaded from `source`) and returns the file's URL; the error
    // is a sentence for the log.
    std::expected<QUrl, QString> keep(const QUrl& source, const QByteArray& picture);

  private:
    QString folder_;
    QString kept_;  // path of the file written last, empty when none
};

}  // namespace quillet::ui
