/*
 * Backs both the track table and the track list with one Qt model that keeps selection, range
 * anchor and keyboard row as positions in a vector of tracks. Rows come in through setTracks or
 * appendTracks, views read them through data(), and clicks and keys are turned into rows by the
 * shared rules before reaching LibraryActions. Two running-count vectors run alongside the tracks
 * and are rebuilt by layOut when rows or show flags change. The zone's current track id and play
 * state are cached, and the marks are worked out from them on each read.
 */
#include "app/Quillet/library/track_rows_model.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <utility>

#include "app/Quillet/library/track_rows.hpp"
#include "app/QuilletKit/types/display.hpp"

namespace quillet::app {
namespace {

// These are fixed identifiers for MarkRole and stay untranslated, unlike the spoken texts of
// markWords.
QString markName(NowPlayingMark mark) {
    switch (mark) {
        case NowPlayingMark::playing:
            return QStringLiteral("playing");
        case NowPlayingMark::paused:
            return QStringLiteral("paused");
        case NowPlayingMark::unavailable:
            return QStringLiteral("unavailable");
        case NowPlayingMark::none:
            break;
    }
    return {};
}

// The mark and the heart of a row, as a screen reader says them.
QString markWords(NowPlayingMark mark, bool favorite) {
    QStringList words;
    switch (mark) {
        case NowPlayingMark::playing:
            words << QCoreApplication::translate("Quillet", "Playing");
            break;
        case NowPlayingMark::paused:
            words << QCoreApplication::translate("Quillet", "Paused");
            break;
        case NowPlayingMark::unavailable:
            words << QCoreApplication::translate("Quillet", "File unavailable");
            break;
        case NowPlayingMark::none:
            break;
    }
    if (favorite) words << QCoreApplication::translate("Quillet", "Favorite");
    return words.join(QStringLiteral(", "));
}

}  // namespace

TrackRowsModel::TrackRowsModel(LibraryActions& actions, QObject* parent)
    : QAbstractListModel(parent), actions_(actions) {
    // Taken before any zone change is reported, so a model made during playback has its marks from
    // the start.
    currentTrackId_ = currentTrackId(actions_.zone());
    playing_ = actions_.isPlaying();
    actions_.followZone(this, [this] { followZone(); });
}

void TrackRowsModel::setTracks(std::vector<kit::schemas::Track> tracks) {
    const bool countChanges = tracks.size() != tracks_.size();
    beginResetModel();
    tracks_ = std::move(tracks);
    endResetModel();
    if (countChanges) emit countChanged();
    // The selection is left alone here; only the counts and the keyboard's row are fitted to the
    // new rows.
    layOut(0);
    // The keyboard stays at its position, as the selection does, within the new rows; a reload
    // that empties the rows before the new ones come (the tracks page's) finds it there again.
    if (tracks_.empty() && current_ >= 0) heldCurrent_ = current_;
    // placeCurrent, not setCurrent, which would drop the row just held. From row 5, three new rows
    // move the keyboard to 2, and no rows give -1.
    if (current_ >= count()) placeCurrent(count() - 1);
    restoreCurrent();
}

void TrackRowsModel::restoreCurrent() {
    // A held row waits until it exists: with 5 held, three rows leave it waiting and seven bring
    // it back.
    if (heldCurrent_ < 0 || heldCurrent_ >= count()) return;
    placeCurrent(std::exchange(heldCurrent_, -1));
}

void TrackRowsModel::appendTracks(std::vector<kit::schemas::Track> tracks) {
    // An empty page would make the inserted range below end before it starts, which Qt does not
    // allow.
    if (tracks.empty()) return;
    const int first = count();
    beginInsertRows({}, first, first + int(tracks.size()) - 1);
    std::ranges::move(tracks, std::back_inserter(tracks_));
    endInsertRows();
    emit countChanged();
    // Counts above the first new row depend only on older rows and stay valid. Its own disc header
    // is decided against the last old row, so a disc that runs over the page boundary gets no
    // second header.
    layOut(std::size_t(first));
    restoreCurrent();
}

void TrackRowsModel::reserve(std::size_t rows) {
    tracks_.reserve(rows);
    secondLinesBefore_.reserve(rows + 1);
    discHeadersBefore_.reserve(rows + 1);
}

void TrackRowsModel::layOut(std::size_t from) {
    // Entry `from` covers only the rows above it, so it is kept as the base of the new sums and
    // the later entries are dropped. The entries up to it must already be right. Second lines on
    // row 1 alone of three give 0, 0, 1, 1.
    secondLinesBefore_.resize(from + 1);
    discHeadersBefore_.resize(from + 1);
    for (std::size_t row = from; row < tracks_.size(); ++row) {
        secondLinesBefore_.push_back(secondLinesBefore_.back() +
                                     int(hasSecondLine(tracks_[row], showAlbum_)));
        discHeadersBefore_.push_back(discHeadersBefore_.back() +
                                     int(showDisc_ && discHeader(tracks_, row).has_value()));
    }
    emit listLayoutChanged();
}

int TrackRowsModel::secondLinesBefore(int row) const {
    // The upper bound is count(), not the last row, because the final entry holds the total.
    return secondLinesBefore_[std::size_t(std::clamp(row, 0, count()))];
}

int TrackRowsModel::discHeadersBefore(int row) const {
    return discHeadersBefore_[std::size_t(std::clamp(row, 0, count()))];
}

void TrackRowsModel::setShowAlbum(bool show) {
    // exchange stores the new value and returns the old one, so setting the same value again
    // signals nothing.
    if (std::exchange(showAlbum_, show) == show) return;
    emit showAlbumChanged();
    rowsChanged({SubtitleRole, HasSubtitleRole, ListNameRole});
    layOut(0);
}

void TrackRowsModel::setShowDisc(bool show) {
    if (std::exchange(showDisc_, show) == show) return;
    emit showDiscChanged();
    rowsChanged({DiscHeaderRole, DiscHeaderTopRole});
    layOut(0);
}

void TrackRowsModel::playFrom(int row) {
    if (auto start = playFromRow(tracks_, row)) actions_.play(start->tracks, start->startAt);
}

void TrackRowsModel::activate(int row) {
    const auto rows = actionRows(selection_, row);
    // The rows are ascending, so with 2, 5 and 7 selected a double-click on 5 plays from 2.
    if (!rows.empty()) playFrom(rows.front());
}

void TrackRowsModel::select(int row, int modifiers) {
    if (row < 0 || row >= count()) return;
    // Shift wins when Ctrl is held too. Without an anchor it is ignored, and the click counts as a
    // Ctrl or plain one.
    if (modifiers & Qt::ShiftModifier && anchor_ >= 0) {
        selectRange(row);
    } else if (modifiers & Qt::ControlModifier) {
        // erase returns how many entries it removed; 0 means the row was not selected, so it is
        // added.
        if (!selection_.erase(row)) selection_.insert(row);
        anchor_ = row;
        selected();
    } else {
        selection_ = {row};
        anchor_ = row;
        selected();
    }
    setCurrent(row);
}

// Needs an anchor. The range replaces the old selection and leaves the anchor in place, so
// repeated Shift steps grow or shrink it around the same row.
void TrackRowsModel::selectRange(int row) {
    selection_.clear();
    for (int i = std::min(anchor_, row); i <= std::max(anchor_, row); ++i)
        selection_.insert(i);
    selected();
}

void TrackRowsModel::setCurrent(int row) {
    // An explicit choice cancels the held row; otherwise a later page would pull the keyboard away
    // from it.
    heldCurrent_ = -1;
    placeCurrent(row);
}

void TrackRowsModel::placeCurrent(int row) {
    // Without rows both bounds are -1, so whatever is asked for takes the keyboard off.
    row = std::clamp(row, -1, count() - 1);
    if (std::exchange(current_, row) != row) emit currentChanged();
}

void TrackRowsModel::moveTo(int row, int modifiers) {
    if (count() == 0) return;
    row = std::clamp(row, 0, count() - 1);
    if (modifiers & Qt::ShiftModifier) {
        // With no anchor yet, the range starts at the keyboard's row, or at the target itself when
        // there is none.
        if (anchor_ < 0) anchor_ = current_ >= 0 ? current_ : row;
        selectRange(row);
    } else if (!(modifiers & Qt::ControlModifier)) {
        selection_ = {row};
        anchor_ = row;
        selected();
    }
    setCurrent(row);
}

void TrackRowsModel::toggleCurrent() {
    if (current_ < 0) return;
    if (!selection_.erase(current_)) selection_.insert(current_);
    // The row becomes the anchor even when it was just taken out of the selection.
    anchor_ = current_;
    selected();
}

void TrackRowsModel::activateSelection() {
    const int row = selection_.empty() ? current_ : *selection_.begin();
    if (row >= 0) playFrom(row);
}

TrackMenuModel* TrackRowsModel::selectionMenu() {
    // Passing a selected row makes tableMenu take the whole selection. With neither a selection
    // nor a keyboard row, -1 gives a menu without tracks, not a null pointer.
    return tableMenu(selection_.empty() ? current_ : *selection_.begin());
}

void TrackRowsModel::selectAll() {
    selection_.clear();
    // Rows go in ascending order, so the end hint makes each insertion constant time.
    for (int row = 0; row < count(); ++row)
        selection_.insert(selection_.end(), row);
    selected();
}

void TrackRowsModel::clearSelection() {
    selection_.clear();
    // Without an anchor the next Shift click acts as a plain one.
    anchor_ = -1;
    selected();
}

void TrackRowsModel::selected() {
    rowsChanged({SelectedRole});
    emit selectionChanged();
}

TrackMenuModel* TrackRowsModel::tableMenu(int row) {
    std::vector<kit::schemas::Track> tracks;
    std::vector<int> positions;
    for (const int position : actionRows(selection_, row)) {
        // The selection outlives a change of tracks, so it can hold positions past the end of a
        // shorter list.
        if (position >= count()) continue;
        tracks.push_back(tracks_[std::size_t(position)]);
        positions.push_back(position);
    }
    // The caller owns the menu and may keep it longer than this model, so the callback goes
    // through a QPointer, which turns null once the model is destroyed.
    return new TrackMenuModel(actions_, std::move(tracks), playlistId_, std::move(positions),
                              [self = QPointer(this)] {
                                  if (self) emit self->playlistEdited();
                              });
}

TrackMenuModel* TrackRowsModel::listMenu(int row) {
    std::vector<kit::schemas::Track> tracks;
    if (row >= 0 && row < count()) tracks.push_back(tracks_[std::size_t(row)]);
    return new TrackMenuModel(actions_, std::move(tracks));
}

void TrackRowsModel::toggleFavorite(int row) {
    if (row >= 0 && row < count()) actions_.toggleFavorite(tracks_[std::size_t(row)]);
}

void TrackRowsModel::rowShown(int row) {
    // In an empty model count() - 1 is -1, which a row of -1 would match; hence the first test.
    if (row >= 0 && row == count() - 1) emit reachedEnd();
}

int TrackRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant TrackRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const std::size_t row = std::size_t(index.row());
    const kit::schemas::Track& track = tracks_[row];
    // Roles outside the enum, such as Qt::DisplayRole, match no case and end at the empty value
    // below.
    switch (Role(role)) {
        case TitleRole:
            return QString::fromStdString(track.title);
        case ArtistRole:
            return QString::fromStdString(track.artist);
        case AlbumRole:
            return QString::fromStdString(track.album.value_or(std::string()));
        case TimeRole:
            return QString::fromStdString(kit::durationText(track));
        case QualityRole:
            return QString::fromStdString(kit::qualityText(track));
        case HiResRole:
            return kit::isHiRes(track);
        case FavoriteRole:
            return track.favorite;
        case AvailableRole:
            return track.available;
        case MarkRole:
            return markName(nowPlayingMark(track, currentTrackId_, playing_));
        case CurrentRole:
            // An empty optional equals no id, so no row is current without a current track.
            return currentTrackId_ == track.id;
        case TrackNumberRole:
            return track.trackNo ? QString::number(*track.trackNo) : QString();
        case SubtitleRole:
            return secondLine(track, showAlbum_).value_or(QString());
        case HasSubtitleRole:
            return hasSecondLine(track, showAlbum_);
        case DiscHeaderRole: {
            const auto disc = showDisc_ ? discHeader(tracks_, row) : std::nullopt;
            return disc ? QCoreApplication::translate("Quillet", "Disc %1").arg(*disc) : QString();
        }
        case DiscHeaderTopRole:
            return row == 0 ? 0 : 14;
        case SelectedRole:
            return selection_.contains(index.row());
        case TableNameRole:
            return tableRowName(track);
        case ListNameRole:
            return listRowName(track, showAlbum_);
        case MarkNameRole:
            return markWords(nowPlayingMark(track, currentTrackId_, playing_), track.favorite);
    }
    return {};
}

QHash<int, QByteArray> TrackRowsModel::roleNames() const {
    // QML delegates reach the roles by these names, so a role added to the enum needs an entry
    // here too.
    return {
        {TitleRole, "title"},
        {ArtistRole, "artist"},
        {AlbumRole, "album"},
        {TimeRole, "time"},
        {QualityRole, "quality"},
        {HiResRole, "hiRes"},
        {FavoriteRole, "favorite"},
        {AvailableRole, "available"},
        {MarkRole, "mark"},
        {CurrentRole, "current"},
        {TrackNumberRole, "trackNumber"},
        {SubtitleRole, "subtitle"},
        {HasSubtitleRole, "hasSubtitle"},
        {DiscHeaderRole, "discHeader"},
        {DiscHeaderTopRole, "discHeaderTop"},
        {SelectedRole, "selected"},
        {TableNameRole, "tableName"},
        {ListNameRole, "listName"},
        {MarkNameRole, "markName"},
    };
}

void TrackRowsModel::followZone() {
    const auto current = currentTrackId(actions_.zone());
    const bool playing = actions_.isPlaying();
    // A zone report that changes neither value leaves the marks as they are, so the views are not
    // asked to redraw.
    if (current == currentTrackId_ && playing == playing_) return;
    currentTrackId_ = current;
    playing_ = playing;
    rowsChanged({MarkRole, CurrentRole, MarkNameRole});
}

void TrackRowsModel::rowsChanged(const QList<int>& roles) {
    // Without rows there is no valid first or last index to report.
    if (tracks_.empty()) return;
    emit dataChanged(index(0), index(count() - 1), roles);
}

}  // namespace quillet::app
