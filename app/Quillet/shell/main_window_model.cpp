#include "app/Quillet/shell/main_window_model.hpp"

#include <utility>

#include <QQmlEngine>

#include "app/Quillet/editors/album_info_sheet_model.hpp"
#include "app/Quillet/editors/tag_editor_sheet_model.hpp"

namespace quillet::app {

namespace {

bool blank(const QString& text) {
    for (const QChar c : text)
        if (c != u' ' && c != u'\t') return false;
    return true;
}

}  // namespace

// The window's pages and sheets stay the window's, also once QML has been handed them by a
// function call (which would otherwise give them to its garbage collector).
MainWindowModel::PagePtr MainWindowModel::owned(std::unique_ptr<QObject> object) {
    if (object) QQmlEngine::setObjectOwnership(object.get(), QQmlEngine::CppOwnership);
    return PagePtr(object.release());
}

void MainWindowModel::ObjectDeleter::operator()(QObject* object) const {
    // QML may still read the page while the new content is bound.
    if (object != nullptr) object->deleteLater();
}

MainWindowModel::MainWindowModel(LibraryActions& actions, std::unique_ptr<SidebarModel> sidebar,
                                 std::unique_ptr<SourceFooterModel> footer, QObject* parent)
    : QObject(parent),
      actions_(actions),
      sidebar_(std::move(sidebar)),
      footer_(std::move(footer)),
      focusEditor_(actions),
      focusChips_(actions),
      factory_(actions,
               [sidebar = QPointer<SidebarModel>(sidebar_.get())](const SidebarItem& item) {
                   if (sidebar) sidebar->setSelection(item);
               }) {
    sidebar_->setSelection(SidebarItem::albums());
    QObject::connect(sidebar_.get(), &SidebarModel::selectionChanged, this,
                     &MainWindowModel::selectionChanged);
    QObject::connect(footer_.get(), &SourceFooterModel::librarySettingsRequested, this,
                     &MainWindowModel::librarySettingsRequested);
    sourceName_ = LibrarySource::local().label();
    updateContent();
}

MainWindowModel::MainWindowModel(LibraryActions& actions, QObject* parent)
    : MainWindowModel(
          actions,
          std::make_unique<SidebarModel>(actions, [this] { return status_ == Status::Connected; }),
          std::make_unique<SourceFooterModel>(SourceFooterModel::State{},
                                              [](const LibrarySource&) {}),
          parent) {}

MainWindowModel::MainWindowModel(AppModel& app, QObject* parent)
    : MainWindowModel(app, std::make_unique<SidebarModel>(app),
                      std::make_unique<SourceFooterModel>(app), parent) {
    auto follow = [this, &app] { setConnection(app.status(), app.failure(), app.sourceLabel()); };
    QObject::connect(&app, &AppModel::statusChanged, this, follow);
    QObject::connect(&app, &AppModel::sourceChanged, this, follow);
    follow();
    setReconnect([&app] { app.connect(); });
    playerBar_ = std::make_unique<PlayerBarModel>(app);
    zonePicker_ = std::make_unique<ZonePickerModel>(app);
    outputMenu_ = std::make_unique<OutputMenuModel>(app);
    signalPath_ = std::make_unique<SignalPathViewModel>(app);
    queuePanel_ = std::make_unique<QueuePanelModel>(app);
    serverInfo_ = [&app] { return app.info(); };
    QObject::connect(&app, &AppModel::focusChanged, this, &MainWindowModel::focusChanged);
    auto sheets = [this, &app] { showEditorTargets(app.tagTarget(), app.albumInfoTarget()); };
    QObject::connect(&app, &AppModel::tagTargetChanged, this, sheets);
    QObject::connect(&app, &AppModel::albumInfoTargetChanged, this, sheets);
}

MainWindowModel::~MainWindowModel() {
    // Nothing reads the pages any more: they go now, before the actions they hold.
    delete page_.release();
    for (auto& pushed : pushed_)
        delete pushed.page.release();
}

void MainWindowModel::setConnection(Status status, QString failure, QString sourceName) {
    if (status == status_ && failure == failure_ && sourceName == sourceName_) return;
    status_ = status;
    failure_ = std::move(failure);
    sourceName_ = std::move(sourceName);
    emit connectionChanged();
    updateContent();
}

QString MainWindowModel::connectingLabel() const {
    return tr("Connecting to %1…").arg(sourceName_);
}

void MainWindowModel::setSearch(const QString& text) {
    if (text == search_) return;
    search_ = text;
    emit searchChanged();
    updateContent();
}

void MainWindowModel::setShowQueue(bool show) {
    if (show == showQueue_) return;
    showQueue_ = show;
    emit showQueueChanged();
}

void MainWindowModel::setShowFocus(bool show) {
    if (show == showFocus_) return;
    showFocus_ = show;
    emit showFocusChanged();
}

QString MainWindowModel::focusIcon() const {
    return actions_.focus().isFiltered() ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                         : QStringLiteral("line.3.horizontal.decrease.circle");
}

QString MainWindowModel::content() const {
    return content_;
}

void MainWindowModel::updateContent() {
    QString content;
    if (status_ == Status::Connecting) {
        content = QStringLiteral("connecting");
    } else if (status_ == Status::Failed) {
        content = QStringLiteral("failed");
    } else if (!blank(search_)) {
        content = QStringLiteral("search");
    } else {
        content =
            PageFactory::kindName(selection() ? selection()->kind() : SidebarItem::Kind::albums);
    }
    const SidebarItem item = selection().value_or(SidebarItem::albums());
    if (content == content_) {
        // The same kind of content: the page stays and follows the new item or text.
        if (page_ && content == QLatin1String("search"))
            PageFactory::retargetSearch(*page_, search_);
        else if (page_)
            PageFactory::retarget(*page_, item);
        return;
    }
    content_ = content;
    if (content == QLatin1String("connecting") || content == QLatin1String("failed"))
        page_.reset();
    else if (content == QLatin1String("search"))
        page_ = owned(factory_.searchPage(search_));
    else
        page_ = owned(factory_.page(item));
    emit contentChanged();
}

void MainWindowModel::selectionChanged() {
    if (!pushed_.empty()) {
        pushed_.clear();
        emit stackChanged();
    }
    updateContent();
}

std::vector<Route> MainWindowModel::path() const {
    std::vector<Route> routes;
    routes.reserve(pushed_.size());
    for (const auto& pushed : pushed_)
        routes.push_back(pushed.route);
    return routes;
}

void MainWindowModel::push(const Route& route) {
    pushed_.push_back({.route = route, .page = owned(factory_.page(route))});
    emit stackChanged();
}

void MainWindowModel::goBack() {
    if (pushed_.empty()) return;
    pushed_.pop_back();
    emit stackChanged();
}

QString MainWindowModel::routeKind(int index) const {
    if (index < 0 || index >= depth()) return {};
    return PageFactory::kindName(pushed_[std::size_t(index)].route.kind());
}

QObject* MainWindowModel::routePage(int index) const {
    if (index < 0 || index >= depth()) return nullptr;
    return pushed_[std::size_t(index)].page.get();
}

void MainWindowModel::reset() {
    setShowFocus(false);
    setShowQueue(true);
    setSearch({});
    select(SidebarItem::albums());
    if (!pushed_.empty()) {
        pushed_.clear();
        emit stackChanged();
    }
}

void MainWindowModel::retry() {
    if (reconnect_) reconnect_();
}

void MainWindowModel::showEditorTargets(const std::optional<TagTarget>& tags,
                                        const std::optional<AlbumInfoTarget>& albumInfo) {
    const bool newTags = tags.has_value() != tags_.has_value() || (tags && tags->id != tags_->id);
    const bool newAlbumInfo = albumInfo.has_value() != albumInfo_.has_value() ||
                              (albumInfo && albumInfo->id != albumInfo_->id);
    tags_ = tags;
    albumInfo_ = albumInfo;
    if (newTags) {
        tagSheet_.reset();
        if (tags) {
            auto sheet = std::make_unique<TagEditorSheetModel>(actions_, tags->tracks);
            if (serverInfo_) sheet->setServerInfo(serverInfo_());
            tagSheet_ = owned(std::move(sheet));
        }
    }
    if (newAlbumInfo) {
        albumInfoSheet_.reset();
        if (albumInfo)
            albumInfoSheet_ = owned(std::make_unique<AlbumInfoSheetModel>(actions_, *albumInfo));
    }
    if (newTags || newAlbumInfo) emit sheetsChanged();
}

QString MainWindowModel::tagSheetKey() const {
    return tags_ ? tags_->id.toString(QUuid::WithoutBraces) : QString();
}

}  // namespace quillet::app
