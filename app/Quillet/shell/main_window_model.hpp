#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/Quillet/editors/editor_targets.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/player/output_menu_model.hpp"
#include "app/Quillet/player/player_bar_model.hpp"
#include "app/Quillet/player/queue_panel_model.hpp"
#include "app/Quillet/player/signal_path_view_model.hpp"
#include "app/Quillet/player/zone_picker_model.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/Quillet/shell/focus_chips_model.hpp"
#include "app/Quillet/shell/focus_popover_model.hpp"
#include "app/Quillet/shell/navigation.hpp"
#include "app/Quillet/shell/page_factory.hpp"
#include "app/Quillet/shell/sidebar_model.hpp"
#include "app/Quillet/shell/source_footer_model.hpp"

namespace quillet::app {

// The state behind the main window: the sidebar's selection, the drill-down stack, the search
// text, the queue and focus toggles, which content the detail column shows, and the editor
// sheets the app model asks for.
//
// The detail column shows, in this order of precedence: the connection state while the app is
// connecting or has failed; the search results while the search text is not blank (spaces and
// tabs around it do not count; the page gets the text as typed); else the page of the selection
// (albums when nothing is selected). A page is made anew whenever the content switches to it
// from another kind of content; between two items of the same kind (two playlists, two smart
// lists) the page stays and is handed the new item. Routes pushed onto the stack show above the
// root page; any change of the selection empties the stack.
//
// `page` and each route's page are view models made by the page factory. Main thread only.
class MainWindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app with the app model")

    Q_PROPERTY(quillet::app::SidebarModel* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(quillet::app::SourceFooterModel* sourceFooter READ sourceFooter CONSTANT)
    Q_PROPERTY(quillet::app::FocusPopoverModel* focusEditor READ focusEditor CONSTANT)
    // The active focus filters, shown above the pages that have no chips of their own.
    Q_PROPERTY(quillet::app::FocusChipsModel* focusChips READ focusChips CONSTANT)
    // The player bar's and the queue column's models; none without an app model.
    Q_PROPERTY(quillet::app::PlayerBarModel* playerBar READ playerBar CONSTANT)
    Q_PROPERTY(quillet::app::ZonePickerModel* zonePicker READ zonePicker CONSTANT)
    Q_PROPERTY(quillet::app::OutputMenuModel* outputMenu READ outputMenu CONSTANT)
    Q_PROPERTY(quillet::app::SignalPathViewModel* signalPath READ signalPath CONSTANT)
    Q_PROPERTY(quillet::app::QueuePanelModel* queuePanel READ queuePanel CONSTANT)
    // The window's title: the source's name.
    Q_PROPERTY(QString title READ title NOTIFY connectionChanged)
    // "Connecting to <source>…".
    Q_PROPERTY(QString connectingLabel READ connectingLabel NOTIFY connectionChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY connectionChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool showQueue READ showQueue WRITE setShowQueue NOTIFY showQueueChanged)
    Q_PROPERTY(bool showFocus READ showFocus WRITE setShowFocus NOTIFY showFocusChanged)
    // The focus button's symbol: filled while any focus filter is set.
    Q_PROPERTY(QString focusIcon READ focusIcon NOTIFY focusChanged)
    // What the detail column shows: "connecting", "failed", "search", or the kind of the
    // selected page ("forYou", "albums", "artists", "tracks", "genres", "smart", "playlist").
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    // The view model of the root page; none for the connection states.
    Q_PROPERTY(QObject* page READ page NOTIFY contentChanged)
    // The number of routes on the stack.
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    // The tag editor's request: its id while one is open, else empty; likewise the album
    // information sheet's album id (0 without one). The sheets clear the app model's requests
    // themselves when they close, however they close.
    Q_PROPERTY(QString tagSheetKey READ tagSheetKey NOTIFY sheetsChanged)
    Q_PROPERTY(qint64 albumInfoSheetKey READ albumInfoSheetKey NOTIFY sheetsChanged)
    // The sheets' view models while they are open: a TagEditorSheetModel, an AlbumInfoSheetModel.
    Q_PROPERTY(QObject* tagSheet READ tagSheet NOTIFY sheetsChanged)
    Q_PROPERTY(QObject* albumInfoSheet READ albumInfoSheet NOTIFY sheetsChanged)

  public:
    using Status = AppModel::Status;

    // Without an app model: the connection is set with `setConnection`, the editor requests with
    // `showEditorTargets`, and a source picked in the footer goes nowhere (the tests).
    explicit MainWindowModel(LibraryActions& actions, QObject* parent = nullptr);
    // Follows the app model: its connection, source, focus and editor requests.
    explicit MainWindowModel(AppModel& app, QObject* parent = nullptr);
    ~MainWindowModel() override;

    SidebarModel* sidebar() { return sidebar_.get(); }
    SourceFooterModel* sourceFooter() { return footer_.get(); }
    FocusPopoverModel* focusEditor() { return &focusEditor_; }
    FocusChipsModel* focusChips() { return &focusChips_; }
    PlayerBarModel* playerBar() { return playerBar_.get(); }
    ZonePickerModel* zonePicker() { return zonePicker_.get(); }
    OutputMenuModel* outputMenu() { return outputMenu_.get(); }
    SignalPathViewModel* signalPath() { return signalPath_.get(); }
    QueuePanelModel* queuePanel() { return queuePanel_.get(); }

    void setConnection(Status status, QString failure, QString sourceName);
    Status status() const { return status_; }
    QString title() const { return sourceName_; }
    QString connectingLabel() const;
    const QString& failure() const { return failure_; }

    const QString& search() const { return search_; }
    void setSearch(const QString& text);
    bool showQueue() const { return showQueue_; }
    void setShowQueue(bool show);
    bool showFocus() const { return showFocus_; }
    void setShowFocus(bool show);
    QString focusIcon() const;

    const std::optional<SidebarItem>& selection() const { return sidebar_->selection(); }
    void select(std::optional<SidebarItem> item) { sidebar_->setSelection(std::move(item)); }

    QString content() const;
    QObject* page() const { return page_.get(); }

    // The routes on the stack, root first.
    std::vector<Route> path() const;
    int depth() const { return int(pushed_.size()); }
    void push(const Route& route);
    Q_INVOKABLE void openAlbum(qint64 id) { push(Route::album(id)); }
    Q_INVOKABLE void openArtist(qint64 id) { push(Route::artist(id)); }
    Q_INVOKABLE void openGenre(const QString& name) { push(Route::genre(name.toStdString())); }
    // Pops the top route; nothing on the root page.
    Q_INVOKABLE void goBack();
    // The kind ("album", "artist", "genre") and the view model of route `index` (root first).
    Q_INVOKABLE QString routeKind(int index) const;
    Q_INVOKABLE QObject* routePage(int index) const;

    // The window's view state back to its start: the albums selected, no drill-down, an empty
    // search, the queue shown and the focus popover closed (the window was closed and opened
    // again).
    void reset();

    // "Try Again": the app model connects again (or what `setReconnect` gave).
    Q_INVOKABLE void retry();
    void setReconnect(std::function<void()> reconnect) { reconnect_ = std::move(reconnect); }
    // "Library Settings…" and the mini player switch: the app opens those windows.
    Q_INVOKABLE void openLibrarySettings() { emit librarySettingsRequested(); }
    Q_INVOKABLE void switchToMiniPlayer() { emit miniPlayerRequested(); }

    // Opens, replaces or drops each sheet after the requests: a request with another id than
    // the open sheet's gets a new sheet.
    void showEditorTargets(const std::optional<TagTarget>& tags,
                           const std::optional<AlbumInfoTarget>& albumInfo);
    QObject* tagSheet() const { return tagSheet_.get(); }
    QObject* albumInfoSheet() const { return albumInfoSheet_.get(); }
    QString tagSheetKey() const;
    qint64 albumInfoSheetKey() const { return albumInfo_ ? albumInfo_->id : 0; }

  signals:
    void connectionChanged();
    void searchChanged();
    void showQueueChanged();
    void showFocusChanged();
    void focusChanged();
    void contentChanged();
    void stackChanged();
    void sheetsChanged();
    void librarySettingsRequested();
    void miniPlayerRequested();

  private:
    struct ObjectDeleter {
        void operator()(QObject* object) const;
    };
    using PagePtr = std::unique_ptr<QObject, ObjectDeleter>;
    static PagePtr owned(std::unique_ptr<QObject> object);
    struct Pushed {
        Route route;
        PagePtr page;
    };

    MainWindowModel(LibraryActions& actions, std::unique_ptr<SidebarModel> sidebar,
                    std::unique_ptr<SourceFooterModel> footer, QObject* parent);
    // Chooses the detail content anew from the connection, the search and the selection.
    void updateContent();
    void selectionChanged();

    LibraryActions& actions_;
    std::unique_ptr<SidebarModel> sidebar_;
    std::unique_ptr<SourceFooterModel> footer_;
    FocusPopoverModel focusEditor_;
    FocusChipsModel focusChips_;
    PageFactory factory_;
    Status status_ = Status::Connecting;
    QString failure_;
    QString sourceName_;
    QString search_;
    bool showQueue_ = true;
    bool showFocus_ = false;
    // The kind of content shown and its page.
    QString content_;
    PagePtr page_;
    std::vector<Pushed> pushed_;
    std::optional<TagTarget> tags_;
    std::optional<AlbumInfoTarget> albumInfo_;
    std::unique_ptr<PlayerBarModel> playerBar_;
    std::unique_ptr<ZonePickerModel> zonePicker_;
    std::unique_ptr<OutputMenuModel> outputMenu_;
    std::unique_ptr<SignalPathViewModel> signalPath_;
    std::unique_ptr<QueuePanelModel> queuePanel_;
    PagePtr tagSheet_;
    PagePtr albumInfoSheet_;
    std::function<void()> reconnect_;
    // The server's info, for the tag editor's warning about read-only sources.
    std::function<std::optional<kit::schemas::ServerInfo>()> serverInfo_;
};

}  // namespace quillet::app
