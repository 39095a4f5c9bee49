/*
 * Builds a fixed set of menu actions once and afterwards only changes their texts and visibility.
 * Content flows in through setContent, which updates the rows and, if there is a tray, its icon;
 * picks flow out through send or the two window and quit callbacks. An unset callback makes its
 * item do nothing.
 */
#include "app/Quillet/shell/menu_bar_extra.hpp"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "app/QuilletKit/types/display.hpp"
#include "app/QuilletUI/theme.hpp"

namespace quillet::app {

namespace {

// Menu texts treat "&" as the mark of a shortcut letter; names from the library are shown as
// they are.
QString plain(const QString& text) {
    QString escaped = text;
    // "Rock & Roll" becomes "Rock && Roll", which the menu draws with a single "&".
    return escaped.replace('&', QStringLiteral("&&"));
}

// A disabled action serves as a line of text that cannot be picked.
QAction* label(QMenu& menu) {
    QAction* action = menu.addAction(QString());
    action->setEnabled(false);
    return action;
}

// The app's mark at tray size: a gold disc with a dark centre while the zone plays (the
// "music.note" state), a gold ring otherwise ("music.note.list").
QIcon trayIcon(bool playing) {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (playing) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::Theme::gold());
        painter.drawEllipse(4, 4, 56, 56);
        painter.setBrush(ui::Theme::ink());
        painter.drawEllipse(26, 26, 12, 12);
    } else {
        // The pen is centred on the outline, so 8 units of width reach from 4 to 60, the same
        // outer edge as the filled disc.
        painter.setPen(QPen(ui::Theme::gold(), 8));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(8, 8, 48, 48);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::Theme::gold());
        painter.drawEllipse(26, 26, 12, 12);
    }
    return QIcon(pixmap);
}

}  // namespace

MenuBarExtra::MenuBarExtra() {
    title_ = label(menu_);
    artistAndQuality_ = label(menu_);
    trackSeparator_ = menu_.addSeparator();
    playPause_ =
        menu_.addAction(QString(), this, [this] { send(kit::zone_commands::PlayPause{}); });
    next_ =
        menu_.addAction(QStringLiteral("Next"), this, [this] { send(kit::zone_commands::Next{}); });
    previous_ = menu_.addAction(QStringLiteral("Previous"), this,
                                [this] { send(kit::zone_commands::Previous{}); });
    notPlaying_ = label(menu_);
    notPlaying_->setText(QStringLiteral("Not playing"));
    menu_.addSeparator();
    library_ = label(menu_);
    menu_.addAction(QStringLiteral("Open Quillet"), this, [this] {
        if (onOpenMainWindow) onOpenMainWindow();
    });
    menu_.addSeparator();
    QAction* quit = menu_.addAction(QStringLiteral("Quit Quillet"), this, [this] {
        if (onQuit) onQuit();
    });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Hides the track rows before the menu can be shown for the first time.
    setContent({});

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<QSystemTrayIcon>(trayIcon(playing_));
        tray_->setToolTip(QStringLiteral("Quillet"));
        // The tray icon does not own the menu; tray_ is declared after menu_ and so is destroyed
        // before it.
        tray_->setContextMenu(&menu_);
        tray_->show();
    }
}

// Defined here because the header only declares QSystemTrayIcon, and unique_ptr needs the full
// type to delete it.
MenuBarExtra::~MenuBarExtra() = default;

void MenuBarExtra::setContent(const MenuBarContent& content) {
    const bool hasTrack = content.track.has_value();
    // Rows are hidden rather than removed, so the stored pointers and the order stay valid. The
    // separator goes with them, or the menu would start with a bare line.
    for (QAction* action :
         {title_, artistAndQuality_, trackSeparator_, playPause_, next_, previous_})
        action->setVisible(hasTrack);
    notPlaying_->setVisible(!hasTrack);
    if (hasTrack) {
        const kit::schemas::Track& track = *content.track;
        title_->setText(plain(QString::fromStdString(track.title)));
        artistAndQuality_->setText(plain(QString::fromStdString(track.artist) + " · " +
                                         QString::fromStdString(kit::qualityText(track))));
        playPause_->setText(content.playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    }
    // The icon is drawn again only when the playing state flips, not on every content update.
    if (content.playing != playing_) {
        playing_ = content.playing;
        if (tray_) tray_->setIcon(trayIcon(playing_));
    }
    library_->setText("Library: " + plain(content.source.label()));
}

void MenuBarExtra::send(const kit::ZoneCommand& command) {
    if (onCommand) onCommand(command);
}

}  // namespace quillet::app
