/*
 * Serves one run of row numbers out of two lists, the fixed items filled by the constructor and
 * the playlists replaced when a load ends; itemAt and selectedRow translate between number and
 * item in opposite directions. The selection is kept as an item, so a reload that reorders the
 * playlists moves the row and leaves the selection alone. A load runs from refresh through a
 * tracked request into showPlaylists, on success and on failure. create adds no row itself: that
 * comes with a later refresh.
 */
#include "app/Quillet/shell/sidebar_model.hpp"

#include <QPointer>
#include <algorithm>
#include <array>
#include <utility>

#include "app/Quillet/shell/app_model.hpp"
#include "app/QuilletUI/symbol_glyphs.hpp"

namespace quillet::app {
namespace {

struct FixedRow {
    const char* title;
    const char* icon;
    SidebarItem item;
};

// The order here sets the row numbers. The titles are only marked for translation; fixedRows looks
// them up with tr.
const std::array<FixedRow, 5> libraryPages{{
    {QT_TRANSLATE_NOOP("quillet::app::SidebarModel", "For You"), "sparkles.rectangle.stack",
     SidebarItem::forYou()},
    {QT_TRANSLATE_NOOP("quillet::app::SidebarModel", "Albums"), "square.grid.2x2",
     SidebarItem::albums()},
    {QT_TRANSLATE_NOOP("quillet::app::SidebarModel", "Artists"), "music.mic",
     SidebarItem::artists()},
    {QT_TRANSLATE_NOOP("quillet::app::SidebarModel", "Tracks"), "music.note.list",
     SidebarItem::tracks()},
    {QT_TRANSLATE_NOOP("quillet::app::SidebarModel", "Genres"), "guitars", SidebarItem::genres()},
}};

const std::array<FixedRow, 3> smartLists{{
    {QT_TRANSLATE_NOOP("quillet::app::SidebarModel", "Most Played"), "chart.bar",
     SidebarItem::smart(kit::SmartList::mostPlayed)},
    {QT_TRANSLATE_NOOP("quillet::app::SidebarModel", "Recently Played"), "clock.arrow.circlepath",
     SidebarItem::smart(kit::SmartList::recentlyPlayed)},
    {QT_TRANSLATE_NOOP("quillet::app::SidebarModel", "Recently Added"), "sparkles",
     SidebarItem::smart(kit::SmartList::recentlyAdded)},
}};

QVariantList row(int number, const QString& title, const QString& icon, const QString& badge) {
    return {number, title, icon, ui::SymbolGlyphs::glyph(icon), badge};
}

// Numbers the rows from `first` and appends their items to `items` in the same order, so `first`
// has to equal the size of `items` at the call.
template <std::size_t N>
QList<QVariantList> fixedRows(const std::array<FixedRow, N>& rows, int first,
                              std::vector<SidebarItem>& items) {
    QList<QVariantList> out;
    for (const auto& fixed : rows) {
        out << row(first + int(out.size()), SidebarModel::tr(fixed.title),
                   QString::fromLatin1(fixed.icon), QString());
        items.push_back(fixed.item);
    }
    return out;
}

}  // namespace

SidebarModel::SidebarModel(LibraryActions& actions, std::function<bool()> connected,
                           QObject* parent)
    : QObject(parent), actions_(actions), connected_(std::move(connected)) {
    libraryRows_.setRows(fixedRows(libraryPages, 0, fixedItems_));
    // Has to run second: its first number is the size of the list the call above filled, so the
    // smart lists get rows 5 to 7.
    smartRows_.setRows(fixedRows(smartLists, int(fixedItems_.size()), fixedItems_));
}

// The lambda keeps a reference to the app model, which therefore has to outlive this object.
SidebarModel::SidebarModel(AppModel& app, QObject* parent)
    : SidebarModel(
          app, [&app] { return app.status() == AppModel::Status::Connected; }, parent) {}

std::optional<SidebarItem> SidebarModel::itemAt(int row) const {
    if (row < 0) return std::nullopt;
    const auto index = std::size_t(row);
    if (index < fixedItems_.size()) return fixedItems_[index];
    // Row 9 with eight fixed items gives playlist index 1. The check above has ruled out a smaller
    // index, so the unsigned subtraction cannot wrap.
    if (index - fixedItems_.size() < playlists_.size())
        return SidebarItem::playlist(playlists_[index - fixedItems_.size()].id);
    return std::nullopt;
}

int SidebarModel::selectedRow() const {
    if (!selection_) return -1;
    for (std::size_t i = 0; i < fixedItems_.size(); ++i)
        if (fixedItems_[i] == *selection_) return int(i);
    if (selection_->kind() == SidebarItem::Kind::playlist) {
        for (std::size_t i = 0; i < playlists_.size(); ++i)
            if (playlists_[i].id == selection_->playlistId()) return int(fixedItems_.size() + i);
    }
    return -1;
}

void SidebarModel::setSelection(std::optional<SidebarItem> item) {
    if (item == selection_) return;
    selection_ = std::move(item);
    emit selectionChanged();
    // Sent even when the number stays the same, as from an unlisted playlist to no selection, both
    // -1.
    emit selectedRowChanged();
}

void SidebarModel::setCreating(bool creating) {
    if (creating == creating_) return;
    creating_ = creating;
    emit creatingChanged();
}

void SidebarModel::setNewName(const QString& name) {
    if (name == newName_) return;
    newName_ = name;
    emit newNameChanged();
}

void SidebarModel::choose(int row) {
    if (auto item = itemAt(row)) setSelection(std::move(item));
}

void SidebarModel::step(int by) {
    const int last = int(fixedItems_.size() + playlists_.size()) - 1;
    // With no row selected, -1 + 1 gives row 0, and -1 - 1 is clamped to 0. The fixed rows keep
    // `last` at 7 or more.
    choose(std::clamp(selectedRow() + by, 0, last));
}

void SidebarModel::refresh() {
    const qint64 version = actions_.playlistsVersion();
    if (!loadedVersion_.changesTo(version)) return;
    // Comes before the connection check, so a reply for an older counter value is dropped even
    // when no new request follows.
    loads_.supersede();
    if (!connected_()) return;
    actions_.server().playlists(loads_.track<std::vector<kit::schemas::Playlist>>(
        [this](std::expected<std::vector<kit::schemas::Playlist>, kit::LinkError> result) {
            showPlaylists(result ? std::move(*result) : std::vector<kit::schemas::Playlist>{});
        }));
}

void SidebarModel::create() {
    const QString name = newName_;
    setNewName(QString());
    setCreating(false);
    actions_.server().createPlaylist(
        name, {},
        [self = QPointer(this)](std::expected<kit::schemas::PlaylistDetail, kit::LinkError> made) {
            if (!self || !made) return;
            self->actions_.raisePlaylistsVersion();
            self->setSelection(SidebarItem::playlist(made->playlist.id));
        });
}

void SidebarModel::cancelCreate() {
    setNewName(QString());
    setCreating(false);
}

void SidebarModel::showPlaylists(std::vector<kit::schemas::Playlist> playlists) {
    // Taken against the old list: a selected playlist that moves from second to first place goes
    // from row 9 to 8, which is announced below although the selection is unchanged.
    const int before = selectedRow();
    playlists_ = std::move(playlists);
    QList<QVariantList> rows;
    for (const auto& playlist : playlists_) {
        const bool favorites = playlist.kind == kit::schemas::PlaylistKind::favorites;
        rows << row(int(fixedItems_.size() + std::size_t(rows.size())),
                    QString::fromStdString(playlist.name),
                    QString::fromLatin1(favorites ? "heart.fill" : "music.note.list"),
                    playlist.trackCount > 0 ? QString::number(playlist.trackCount) : QString());
    }
    playlistRows_.setRows(std::move(rows));
    emit playlistsChanged();
    if (selectedRow() != before) emit selectedRowChanged();
}

}  // namespace quillet::app
