/*
 * Loads the album list for the current focus and sort and supplies the sort picker and the texts
 * around the grid. Choosing a sort or calling refresh leads to the same place: a key of library
 * version, focus and sort decides whether to load, gatherPages collects the pages, and the
 * finished list goes into albums_ in one step. The filtered_ flag remembers whether a focus is
 * active, so that an empty grid can say why it is empty.
 */
#include "app/Quillet/library/albums_page_model.hpp"

#include <array>
#include <utility>
#include <vector>

#include <QVariantMap>

#include "app/Quillet/library/paged_load.hpp"

namespace quillet::app {

namespace {

// The value is what the page and the server query use, and the text is what the user reads. The
// text is only marked for translation here and is looked up by tr() later, so the context in the
// table must match the class name.
struct SortEntry {
    const char* text;
    const char* value;
};

// In menu order; only "added" runs newest first.
constexpr std::array<SortEntry, 4> sortEntries{{
    {QT_TRANSLATE_NOOP("quillet::app::AlbumsPageModel", "Artist"), "artist"},
    {QT_TRANSLATE_NOOP("quillet::app::AlbumsPageModel", "Title"), "title"},
    {QT_TRANSLATE_NOOP("quillet::app::AlbumsPageModel", "Year"), "year"},
    {QT_TRANSLATE_NOOP("quillet::app::AlbumsPageModel", "Recently Added"), "added"},
}};

}  // namespace

AlbumsPageModel::AlbumsPageModel(LibraryActions& actions, QObject* parent)
    : QObject(parent), actions_(actions), albums_(actions), focusChips_(actions) {}

void AlbumsPageModel::setSort(const QString& sort) {
    if (sort == sort_) return;
    const bool known = std::ranges::any_of(
        sortEntries, [&](const SortEntry& entry) { return sort == QLatin1String(entry.value); });
    // Leaves before the signal and the refresh, so sort_ always holds one of the table's values.
    if (!known) return;
    sort_ = sort;
    emit sortChanged();
    refresh();
}

QVariantList AlbumsPageModel::sortOptions() const {
    QVariantList options;
    for (const SortEntry& entry : sortEntries)
        options.append(QVariantMap{{QStringLiteral("text"), tr(entry.text)},
                                   {QStringLiteral("value"), QString::fromLatin1(entry.value)}});
    return options;
}

// The position in the table is the position in the menu: "artist" gives 0 and "added" gives 3.
int AlbumsPageModel::sortIndex() const {
    for (std::size_t i = 0; i < sortEntries.size(); ++i)
        if (sort_ == QLatin1String(sortEntries[i].value)) return int(i);
    return -1;
}

QString AlbumsPageModel::emptyTitle() const {
    return filtered_ ? tr("No albums match the Focus") : tr("No albums yet");
}

QString AlbumsPageModel::emptyDescription() const {
    return filtered_ ? QString() : tr("Add music to the library folder.");
}

QString AlbumsPageModel::subtitle() const {
    return tr("%1 albums").arg(albums_.count());
}

kit::ListQuery AlbumsPageModel::firstPage(const kit::ListQuery& focus, const QString& sort) {
    kit::ListQuery query = focus;
    query.sort = sort.toStdString();
    // Only "added" runs downwards; the direction is set for each sort, so whatever the focus
    // carried is overwritten.
    query.descending = sort == QLatin1String("added");
    query.limit = pageSize;
    query.offset = 0;
    return query;
}

void AlbumsPageModel::refresh() {
    focusChips_.refresh();
    const kit::ListQuery& focus = actions_.focus();
    // Checked before the load key, so the empty-state texts follow the focus at once instead of
    // waiting for the new list.
    if (focus.isFiltered() != filtered_) {
        filtered_ = focus.isFiltered();
        emit changed();
    }
    LoadKey key{actions_.libraryVersion(), focus, sort_};
    // The sort is part of the key, which is why the refresh made by setSort gets past this line.
    if (!key_.changesTo(std::move(key))) return;
    gatherPages<kit::schemas::AlbumPage>(
        [this](const kit::ListQuery& query, kit::Completion<kit::schemas::AlbumPage> done) {
            actions_.server().albums(query, std::move(done));
        },
        loads_, firstPage(focus, sort_),
        [this](std::vector<kit::schemas::Album> albums) {
            albums_.setAlbums(std::move(albums));
            // Not set back to true by later loads, so the present grid stays in view while a new
            // list is gathered.
            loading_ = false;
            emit changed();
        });
}

}  // namespace quillet::app
