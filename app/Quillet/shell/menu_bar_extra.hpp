#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QMenu>
#include <QObject>
#include <QString>

#include "app/Quillet/shell/library_source.hpp"
#include "app/QuilletKit/link/zone_command.hpp"
#include "app/QuilletKit/types/schemas.hpp"

class QAction;
class QSystemTrayIcon;

namespace quillet::app {

// What the menu bar item shows.
struct MenuBarContent {
    // The selected zone's current track; absent when there is no zone or it has no track.
    std::optional<kit::schemas::Track> track;
    // The selected zone plays or buffers.
    bool playing = false;
    LibrarySource source;
};

// The app's item in the desktop's tray: a menu with what the selected zone plays (title, artist
// and quality), play/pause, next and previous for it, the library source, a way back to the main
// window and quit. It keeps no state of its own: the owner gives it the content on every change
// and carries out what the user picks through the callbacks. Without a tray on the desktop the
// menu is built all the same but shown nowhere (`inTray` is false). Main thread only; needs a
// QApplication.
class MenuBarExtra : public QObject {
    Q_OBJECT
  public:
    MenuBarExtra();
    ~MenuBarExtra() override;

    void setContent(const MenuBarContent& content);

    // Called with `playPause`, `next` or `previous`, for the selected zone.
    std::function<void(const kit::ZoneCommand&)> onCommand;
    // "Open Quillet": show the main window, bring it to the front and activate the app.
    std::function<void()> onOpenMainWindow;
    // "Quit Quillet".
    std::function<void()> onQuit;

    QMenu& menu() { return menu_; }
    bool inTray() const { return tray_ != nullptr; }
    // The state the tray icon shows: "music.note" while the zone plays, else "music.note.list".
    QString iconSymbol() const {
        return playing_ ? QStringLiteral("music.note") : QStringLiteral("music.note.list");
    }

  private:
    void send(const kit::ZoneCommand& command);

    QMenu menu_;
    QAction* title_;
    QAction* artistAndQuality_;
    QAction* trackSeparator_;
    QAction* playPause_;
    QAction* next_;
    QAction* previous_;
    QAction* notPlaying_;
    QAction* library_;
    bool playing_ = false;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace quillet::app
