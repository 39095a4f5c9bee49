/*
 * Feeds a list view with the sections of the home feed, page by page. `loadMore` sends the
 * request, its reply reaches `apply`, and `apply` hands new sections to `append` and then updates
 * the paging state. `nextPage_` and `loading_` together decide whether another request may start.
 * The mix cards are built when `data` is read, from the section, the artwork resolver and the
 * playback callbacks.
 */
#include "app/QuilletUI/feed_loader.hpp"

#include <QVariantList>
#include <set>
#include <string>
#include <utility>

#include "app/QuilletKit/link/server_address.hpp"

namespace quillet::ui {

FeedLoader::FeedLoader(QObject* parent) : QAbstractListModel(parent) {}

void FeedLoader::reset() {
    // Comes first so that a reply still on its way cannot add rows to the emptied list. Since that
    // reply will no longer reach `apply`, `loading_` has to be cleared here, or `loadMore` would
    // refuse from then on.
    request_.supersede();
    setLoading(false);
    if (!sections_.empty()) {
        beginResetModel();
        sections_.clear();
        endResetModel();
        emit emptyChanged();
    }
    setNextPage(0);
    setFailed(false);
}

void FeedLoader::loadMore(const std::optional<kit::QuilletServer>& server) {
    if (!server || !nextPage_ || loading_) return;
    // Set before the request goes out, so that a further call meanwhile returns at the check
    // above.
    setLoading(true);
    server->feed(*nextPage_, kit::preferredContentLanguage(),
                 request_.track<kit::schemas::FeedPage>(
                     [this](std::expected<kit::schemas::FeedPage, kit::LinkError> outcome) {
                         apply(std::move(outcome));
                     }));
}

void FeedLoader::apply(std::expected<kit::schemas::FeedPage, kit::LinkError> outcome) {
    if (outcome) {
        append(std::move(outcome->sections));
        setNextPage(outcome->nextPage);
        setFailed(false);
    } else {
        setFailed(true);
        // Sections already loaded stay; without a next page `loadMore` does nothing until `reset`.
        setNextPage(std::nullopt);
    }
    // Comes last: a handler of `loadingChanged` that calls `loadMore` at once finds the new page
    // number in place, while calls from the earlier signals are still turned away.
    setLoading(false);
}

void FeedLoader::append(std::vector<kit::schemas::FeedSection> fresh) {
    std::set<std::string> shown;
    for (const auto& section : sections_)
        shown.insert(section.id);
    std::erase_if(fresh, [&](const auto& section) { return shown.contains(section.id); });
    // A page that brings nothing new inserts no rows, as an empty range is not valid for
    // `beginInsertRows`; `apply` still moves on to the next page.
    if (fresh.empty()) return;
    const bool wasEmpty = sections_.empty();
    const int first = static_cast<int>(sections_.size());
    // The last row is inclusive: with 3 sections shown and 2 fresh ones, rows 3 to 4 are inserted.
    beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
    for (auto& section : fresh)
        sections_.push_back(std::move(section));
    endInsertRows();
    if (wasEmpty) emit emptyChanged();
}

void FeedLoader::setArtworkResolver(ArtworkResolver resolver) {
    artworkResolver_ = std::move(resolver);
    // The cards hold addresses already resolved, so the views must read the mixes again.
    if (!sections_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {MixesRole});
}

void FeedLoader::setMixPlayback(MixPlayback playback) {
    // A card only knows whether shuffle is offered. Replacing one callback by another needs no
    // refresh, because `playMix` and `shuffleMix` look up the current one when called.
    const bool shuffleWasOffered = static_cast<bool>(playback_.shuffle);
    playback_ = std::move(playback);
    if (!sections_.empty() && shuffleWasOffered != static_cast<bool>(playback_.shuffle))
        emit dataChanged(index(0), index(rowCount() - 1), {MixesRole});
}

// The result points into `sections_` and holds only until the sections change. Negative numbers
// are refused before the casts, which would turn them into huge indexes.
const kit::schemas::Mix* FeedLoader::mixAt(int section, int mix) const {
    if (section < 0 || section >= rowCount()) return nullptr;
    const auto& mixes = sections_[static_cast<std::size_t>(section)].mixes;
    if (mix < 0 || static_cast<std::size_t>(mix) >= mixes.size()) return nullptr;
    return &mixes[static_cast<std::size_t>(mix)];
}

void FeedLoader::playMix(int section, int mix) const {
    if (const auto* found = mixAt(section, mix); found && playback_.play) playback_.play(*found);
}

void FeedLoader::shuffleMix(int section, int mix) const {
    if (const auto* found = mixAt(section, mix); found && playback_.shuffle)
        playback_.shuffle(*found);
}

int FeedLoader::rowCount(const QModelIndex& parent) const {
    // A flat list: a row has no children of its own.
    return parent.isValid() ? 0 : static_cast<int>(sections_.size());
}

QVariant FeedLoader::data(const QModelIndex& index, int role) const {
    // Refuses an index that is invalid, out of range, from another model or below a parent, so the
    // row can be used on `sections_` directly.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto& section = sections_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case SectionIdRole:
            return QString::fromStdString(section.id);
        case KindRole:
            return QString::fromStdString(section.kind);
        case TitleRole:
        case Qt::DisplayRole:
            return QString::fromStdString(section.title);
        case ReasonRole:
            return QString::fromStdString(section.reason);
        case MixesRole: {
            QVariantList mixes;
            for (const auto& mix : section.mixes)
                mixes.push_back(
                    mixCardProperties(mix, artworkResolver_, static_cast<bool>(playback_.shuffle)));
            return mixes;
        }
        default:
            return {};
    }
}

QHash<int, QByteArray> FeedLoader::roleNames() const {
    return {{SectionIdRole, "sectionId"},
            {KindRole, "kind"},
            {TitleRole, "title"},
            {ReasonRole, "reason"},
            {MixesRole, "mixes"}};
}

// Like the two setters below, it stores the value before it notifies, so that a handler reads the
// new state.
void FeedLoader::setNextPage(std::optional<std::int64_t> page) {
    if (nextPage_ == page) return;
    nextPage_ = page;
    emit nextPageChanged();
}

void FeedLoader::setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    emit loadingChanged();
}

void FeedLoader::setFailed(bool failed) {
    if (failed_ == failed) return;
    failed_ = failed;
    emit failedChanged();
}

}  // namespace quillet::ui
