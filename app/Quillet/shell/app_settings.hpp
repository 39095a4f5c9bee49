#pragma once

#include <memory>

#include <QSettings>
#include <QString>

#include "app/Quillet/shell/library_source.hpp"

namespace quillet::app {

// The app's own settings, in a JSON file that keeps each value's type (a Boolean stays a
// Boolean, bytes stay bytes). The keys of the app model are read and written here; the other
// parts of the app (player, mini player) keep their keys in the same store through `store()`.
// Main thread only.
class AppSettings {
  public:
    // The store in `file`; its folder is made on the first write.
    explicit AppSettings(const QString& file);

    // The source under "librarySource"; local when absent or unreadable.
    LibrarySource librarySource() const;
    void setLibrarySource(const LibrarySource& source);
    // The folder under "localMusicFolder"; `fallback` when absent.
    QString localMusicFolder(const QString& fallback) const;
    void setLocalMusicFolder(const QString& folder);
    // "allowRemote"; false when absent.
    bool allowRemote() const;
    void setAllowRemote(bool allow);

    QSettings& store() { return *settings_; }

    // The QSettings format of these files.
    static QSettings::Format jsonFormat();

  private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace quillet::app
