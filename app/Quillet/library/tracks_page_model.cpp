#include "app/Quillet/library/tracks_page_model.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <cstddef>
#include <utility>

namespace quillet::app {
namespace {

// The most rows the page makes room for ahead: larger than any library, small enough that a
// server claiming more never asks for more memory than that.
constexpr qint64 kMostRowsReserved = 1'000'000;

}  // namespace

TracksPageModel::TracksPageModel(LibraryActions& actions, QObject* parent)
    : QObject(parent), actions_(actions), rows_(actions) {
    connect(&rows_, &TrackRowsModel::reachedEnd, this, &TracksPageModel::loadMore);
}

QString TracksPageModel::title() {
    return QCoreApplication::translate("Quillet", "Tracks");
}

QString TracksPageModel::subtitle() const {
    return QCoreApplication::translate("Quillet", "%1 tracks").arg(total_);
}

void TracksPageModel::refresh() {
    LoadKey key{actions_.libraryVersion(), actions_.focus(), {}};
    if (!key_.changesTo(std::move(key))) {
        if (rows_.count() == 0) loadMore();
        return;
    }
    // The page under way belongs to the old filter: its tracks must not land in the new list.
    pages_.supersede();
    setLoadingMore(false);
    rows_.setTracks({});
    setTotal(0);
    loadMore();
}

void TracksPageModel::loadMore() {
    if (loadingMore_) return;
    if (rows_.count() > 0 && rows_.count() >= total_) return;
    setLoadingMore(true);
    kit::ListQuery query = actions_.focus();
    query.sort = "artist";
    query.offset = rows_.count();
    query.limit = pageSize;
    actions_.server().tracks(
        query, pages_.track<kit::schemas::TrackPage>(
                   [this](std::expected<kit::schemas::TrackPage, kit::LinkError> page) {
                       if (page) {
                           // Room for the whole list, within reason whatever the server says.
                           rows_.reserve(
                               std::size_t(std::clamp<qint64>(page->total, 0, kMostRowsReserved)));
                           rows_.appendTracks(std::move(page->items));
                           setTotal(page->total);
                       }
                       setLoadingMore(false);
                   }));
}

void TracksPageModel::setTotal(qint64 total) {
    if (std::exchange(total_, total) != total) emit totalChanged();
}

void TracksPageModel::setLoadingMore(bool loading) {
    if (std::exchange(loadingMore_, loading) != loading) emit loadingMoreChanged();
}

}  // namespace quillet::app
