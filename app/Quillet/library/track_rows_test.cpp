/*
 * Checks the row rules as plain functions, then TrackRowsModel on top of a fake LibraryActions
 * that records plays and favourite toggles and lets a test change the zone. The builders give row
 * r the track id r + 1, which is how expected ids relate to rows. Model tests make the calls a
 * view would make and read back roles, selection and recorded requests. Many steps build on the
 * state left by earlier ones, so their order within a test matters. Signal spies count
 * notifications, including those that must not be sent.
 */
#include "app/Quillet/library/track_rows_model.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/track_rows.hpp"

namespace quillet::app {
namespace {

using kit::schemas::Track;

// The 200 seconds and 16 bits at 44.1 kHz appear as "3:20" and "16/44.1" in the screen reader
// test, so changing them here changes its expected texts. Album, album artist, track number and
// disc are left for each test to set.
Track track(std::int64_t id, bool available = true) {
    Track track;
    track.id = id;
    track.title = "Track " + std::to_string(id);
    track.artist = "Artist";
    track.available = available;
    track.durationMs = 200'000;
    track.format.bitsPerSample = 16;
    track.format.sampleRate = 44'100;
    return track;
}

// Rows 0 to count-1 with track ids 1 to count; the rows listed in `unavailable` are unavailable.
std::vector<Track> tracks(int count, const std::set<int>& unavailable = {}) {
    std::vector<Track> list;
    for (int row = 0; row < count; ++row)
        list.push_back(track(row + 1, !unavailable.contains(row)));
    return list;
}

std::vector<std::int64_t> ids(const std::vector<Track>& list) {
    std::vector<std::int64_t> result;
    for (const auto& item : list)
        result.push_back(item.id);
    return result;
}

// Holds only which track is current; whether the zone plays is passed to changeZone separately.
kit::schemas::ZoneState zonePlaying(std::int64_t trackId) {
    kit::schemas::ZoneState zone;
    zone.id = "zone";
    zone.currentTrack = track(trackId);
    return zone;
}

TEST(TrackRowsRules, PlayingFromARowQueuesTheAvailableTracksFromTheFirstAvailableOneAtOrBelowIt) {
    struct Case {
        const char* name;
        int count;
        std::set<int> unavailable;
        int row;
        // The ids expected in the queue, or nullopt when nothing may play.
        std::optional<std::vector<std::int64_t>> queue;
        // A position in the queue, not a row of the list; not compared when there is no queue.
        std::int64_t startAt;
    };
    // In the first case rows 0 and 3 drop out, leaving ids 2, 3, 5, 6; row 2 holds id 3, at index
    // 1 of that queue. In the second, row 1 is unavailable, so play starts at row 2, whose id 3 is
    // again at index 1. An unavailable last row gives nothing although three playable tracks lie
    // above it.
    const std::vector<Case> cases{
        // Rows 1 and 4 (counting from 1) unavailable, double-click on the third row.
        {"skips unavailable rows", 6, {0, 3}, 2, std::vector<std::int64_t>{2, 3, 5, 6}, 1},
        {"starts below an unavailable row", 4, {1}, 1, std::vector<std::int64_t>{1, 3, 4}, 1},
        {"first row", 3, {}, 0, std::vector<std::int64_t>{1, 2, 3}, 0},
        {"unavailable last row", 4, {3}, 3, std::nullopt, 0},
        {"past the end", 3, {}, 3, std::nullopt, 0},
        {"nothing available", 2, {0, 1}, 0, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = playFromRow(tracks(c.count, c.unavailable), c.row);
        // The assertion ends the test on a mismatch, so past the next line both the result and the
        // expected queue hold a value.
        ASSERT_EQ(start.has_value(), c.queue.has_value());
        if (!start) continue;
        EXPECT_EQ(ids(start->tracks), *c.queue);
        EXPECT_EQ(start->startAt, c.startAt);
    }
}

TEST(TrackRowsRules, AnActionAppliesToTheSelectionOnlyWhenItHoldsTheClickedRow) {
    // Given out of order on purpose of the check below: the rows must come back ascending.
    const std::set<int> selection{7, 2, 5};
    EXPECT_EQ(actionRows(selection, 5), (std::vector<int>{2, 5, 7}));
    EXPECT_EQ(actionRows(selection, 3), (std::vector<int>{3}));
    EXPECT_EQ(actionRows({}, 0), (std::vector<int>{0}));
    EXPECT_TRUE(actionRows(selection, -1).empty());
}

TEST(TrackRowsRules, TheMarkShowsTheCurrentTrackBeforeAMissingFile) {
    // Track 4 has no file, yet it shows as playing or paused while it is current; only with track
    // 5 current does the missing file show.
    const Track missing = track(4, false);
    EXPECT_EQ(nowPlayingMark(missing, 4, true), NowPlayingMark::playing);
    EXPECT_EQ(nowPlayingMark(missing, 4, false), NowPlayingMark::paused);
    EXPECT_EQ(nowPlayingMark(missing, 5, true), NowPlayingMark::unavailable);
    // The play flag alone marks nothing when there is no current track.
    EXPECT_EQ(nowPlayingMark(track(4), std::nullopt, true), NowPlayingMark::none);
    EXPECT_EQ(nowPlayingMark(track(4), 5, true), NowPlayingMark::none);

    // A zone that exists but has no current track must give the same answer as no zone at all.
    kit::schemas::ZoneState idle;
    EXPECT_EQ(currentTrackId(nullptr), std::nullopt);
    EXPECT_EQ(currentTrackId(&idle), std::nullopt);
    const auto zone = zonePlaying(9);
    EXPECT_EQ(currentTrackId(&zone), 9);
}

TEST(TrackRowsRules, DiscHeadersHeadTheFirstRowOfEachDisc) {
    std::vector<Track> list = tracks(6);
    // Row 4 has no disc and so no header. Row 5 gets header 2 again although disc 2 was headed
    // before, because only the row directly above is compared.
    const std::vector<std::optional<std::int64_t>> discs{1, 1, 2, 2, std::nullopt, 2};
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].discNo = discs[i];
    std::vector<std::optional<std::int64_t>> headers;
    for (std::size_t i = 0; i < list.size(); ++i)
        headers.push_back(discHeader(list, i));
    EXPECT_EQ(headers, (std::vector<std::optional<std::int64_t>>{1, std::nullopt, 2, std::nullopt,
                                                                 std::nullopt, 2}));
}

TEST(TrackRowsRules, TheSecondLineNamesTheArtistUnlessItIsTheAlbumArtist) {
    Track item = track(1);
    item.artist = "Nina";
    item.album = "Blue";
    item.albumArtist = "Nina";
    EXPECT_EQ(secondLine(item, false), std::nullopt);
    // With the album shown, the artist is named even when it equals the album artist.
    EXPECT_EQ(secondLine(item, true), QStringLiteral(u"Nina \u2014 Blue"));
    item.albumArtist = "Various";
    EXPECT_EQ(secondLine(item, false), QStringLiteral("Nina"));
    // A missing album artist counts as different from the artist, so the artist is shown.
    item.albumArtist.reset();
    EXPECT_EQ(secondLine(item, false), QStringLiteral("Nina"));
    item.album.reset();
    EXPECT_EQ(secondLine(item, true), QStringLiteral(u"Nina \u2014 "));
}

class TrackRowsModelTest : public ::testing::Test {
  protected:
    QVariant value(int row, TrackRowsModel::Role role) const {
        return rows.data(rows.index(row), role);
    }

    // Must stay declared before `rows`: members are built in this order, and the model's
    // constructor already reads the zone from it and keeps a reference.
    testing::FakeLibraryActions actions;
    TrackRowsModel rows{actions};
};

TEST_F(TrackRowsModelTest, RowsShowTheTimeTheQualityAndTheFavourite) {
    std::vector<Track> list = tracks(4);
    // These three formats show that either property is enough for hi-res: 16 bits at 48 kHz is
    // not, 16 bits at 88.2 kHz is, and so is 24 bits at 44.1 kHz.
    list[0].format = {.bitsPerSample = 16, .sampleRate = 48'000};
    list[1].format = {.bitsPerSample = 16, .sampleRate = 88'200};
    list[2].format = {.bitsPerSample = 24, .sampleRate = 44'100};
    // 61 minutes cross the hour and must read "1:01:00"; the 59 seconds below keep a leading zero
    // minute, "0:59".
    list[0].durationMs = 61 * 60'000;
    list[1].durationMs = 59'000;
    list[2].favorite = true;
    list[3].album = "Blue";
    list[3].trackNo = 7;
    rows.setTracks(list);

    ASSERT_EQ(rows.count(), 4);
    EXPECT_EQ(value(0, TrackRowsModel::TimeRole), "1:01:00");
    EXPECT_EQ(value(1, TrackRowsModel::TimeRole), "0:59");
    EXPECT_EQ(value(0, TrackRowsModel::QualityRole), "16/48");
    EXPECT_EQ(value(0, TrackRowsModel::HiResRole), false);
    EXPECT_EQ(value(1, TrackRowsModel::QualityRole), "16/88.2");
    EXPECT_EQ(value(1, TrackRowsModel::HiResRole), true);
    EXPECT_EQ(value(2, TrackRowsModel::HiResRole), true);
    EXPECT_EQ(value(2, TrackRowsModel::FavoriteRole), true);
    EXPECT_EQ(value(3, TrackRowsModel::FavoriteRole), false);
    EXPECT_EQ(value(3, TrackRowsModel::AlbumRole), "Blue");
    // An absent album or track number reads as an empty string.
    EXPECT_EQ(value(2, TrackRowsModel::AlbumRole), "");
    EXPECT_EQ(value(3, TrackRowsModel::TrackNumberRole), "7");
    EXPECT_EQ(value(2, TrackRowsModel::TrackNumberRole), "");
    EXPECT_EQ(value(3, TrackRowsModel::TitleRole), "Track 4");
}

TEST_F(TrackRowsModelTest, MarksFollowTheZoneOnEveryRowOfTheCurrentTrack) {
    std::vector<Track> list = tracks(4, {3});
    list[2] = list[0];  // the first track listed twice
    rows.setTracks(list);
    EXPECT_EQ(value(0, TrackRowsModel::MarkRole), "");
    EXPECT_EQ(value(3, TrackRowsModel::MarkRole), "unavailable");

    // Created after setTracks, so it counts only what the zone changes cause.
    QSignalSpy changes(&rows, &TrackRowsModel::dataChanged);
    actions.changeZone(zonePlaying(1), true);
    // One signal spans all rows, even though two of them get the mark.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(value(0, TrackRowsModel::MarkRole), "playing");
    EXPECT_EQ(value(2, TrackRowsModel::MarkRole), "playing");
    EXPECT_EQ(value(2, TrackRowsModel::CurrentRole), true);
    EXPECT_EQ(value(1, TrackRowsModel::MarkRole), "");
    EXPECT_EQ(value(1, TrackRowsModel::CurrentRole), false);

    // The zone reports the same state again: nothing to redraw.
    actions.changeZone(zonePlaying(1), true);
    EXPECT_EQ(changes.count(), 1);

    // Row 3 holds track 4, whose file is missing: being current turns its mark from "unavailable"
    // to "paused", and losing the zone below turns it back.
    actions.changeZone(zonePlaying(4), false);
    EXPECT_EQ(value(0, TrackRowsModel::MarkRole), "");
    EXPECT_EQ(value(3, TrackRowsModel::MarkRole), "paused");

    actions.changeZone(std::nullopt, false);
    EXPECT_EQ(value(3, TrackRowsModel::MarkRole), "unavailable");
}

TEST_F(TrackRowsModelTest, AMarkReadsTheZoneAtConstruction) {
    // The zone changes before the second model exists, so that model can only learn of it by
    // reading the zone in its constructor.
    actions.changeZone(zonePlaying(2), true);
    TrackRowsModel later{actions};
    later.setTracks(tracks(3));
    EXPECT_EQ(later.data(later.index(1), TrackRowsModel::MarkRole), "playing");
}

TEST_F(TrackRowsModelTest, ListRowsHaveDiscHeadersAndSecondLinesOnlyWhenAsked) {
    std::vector<Track> list = tracks(4);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].discNo = i < 2 ? 1 : 2;
    // Row 0's artist is now also its album artist, so its second line is left out; row 1 has no
    // album artist and keeps "Artist".
    list[0].albumArtist = "Artist";
    list[0].album = "Blue";
    rows.setTracks(list);
    EXPECT_EQ(value(0, TrackRowsModel::DiscHeaderRole), "");
    EXPECT_EQ(value(0, TrackRowsModel::HasSubtitleRole), false);
    EXPECT_EQ(value(1, TrackRowsModel::SubtitleRole), "Artist");

    QSignalSpy changes(&rows, &TrackRowsModel::dataChanged);
    rows.setShowDisc(true);
    rows.setShowAlbum(true);
    // One signal from each of the two setters.
    EXPECT_EQ(changes.count(), 2);
    const std::vector<QString> headers{"Disc 1", "", "Disc 2", ""};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(value(row, TrackRowsModel::DiscHeaderRole), headers[std::size_t(row)]) << row;
    // The padding separates a header from the row above, so the top row has none.
    EXPECT_EQ(value(0, TrackRowsModel::DiscHeaderTopRole), 0);
    EXPECT_EQ(value(2, TrackRowsModel::DiscHeaderTopRole), 14);
    EXPECT_EQ(value(0, TrackRowsModel::SubtitleRole), QStringLiteral(u"Artist \u2014 Blue"));
    EXPECT_EQ(value(0, TrackRowsModel::HasSubtitleRole), true);
}

// A list places its rows by these counts without making the rows above: they follow each new
// list, a page added at the end (whose first row may continue the last disc), and the second
// lines and disc headers switched on or off.
TEST_F(TrackRowsModelTest, CountsTheSecondLinesAndDiscHeadersAboveEachRow) {
    const auto counts = [&] {
        std::vector<std::pair<int, int>> above;
        // Runs up to and including the row count, since the entry past the last row holds the
        // totals.
        for (int row = 0; row <= rows.count(); ++row)
            above.emplace_back(rows.secondLinesBefore(row), rows.discHeadersBefore(row));
        return above;
    };
    using Counts = std::vector<std::pair<int, int>>;
    std::vector<Track> list = tracks(5);
    const std::vector<std::int64_t> discs{1, 1, 2, 2, 2};
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].discNo = discs[i];
        // With the album hidden, only rows 1 and 3 differ from their album artist and have a
        // second line.
        list[i].albumArtist = i == 1 || i == 3 ? "Other" : "Artist";
    }
    QSignalSpy layouts(&rows, &TrackRowsModel::listLayoutChanged);
    rows.setTracks({list.begin(), list.begin() + 3});
    // Row 1 has the only second line among these three, so the count rises at entry 2. Disc
    // headers are still off and stay at 0.
    EXPECT_EQ(counts(), (Counts{{0, 0}, {0, 0}, {1, 0}, {1, 0}}));
    rows.setShowDisc(true);
    // Discs 1, 1, 2 put headers on rows 0 and 2, counted from entries 1 and 3 on.
    EXPECT_EQ(counts(), (Counts{{0, 0}, {0, 1}, {1, 1}, {1, 2}}));
    rows.appendTracks({list.begin() + 3, list.end()});
    // The first added row continues disc 2 and gets no header, so that count stays at 2, while its
    // second line raises the other count at entry 4.
    EXPECT_EQ(counts(), (Counts{{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 2}}));
    EXPECT_EQ(rows.secondLineCount(), 2);
    EXPECT_EQ(rows.discHeaderCount(), 2);
    rows.setShowAlbum(true);
    // Showing the album gives each row a second line, so that count equals the row number.
    EXPECT_EQ(counts(), (Counts{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}}));
    // Out of the rows: kept within them.
    EXPECT_EQ(rows.secondLinesBefore(-3), 0);
    EXPECT_EQ(rows.secondLinesBefore(99), 5);
    // Another list of as many rows with the second lines elsewhere: told all the same.
    std::ranges::reverse(list);
    rows.setShowAlbum(false);
    rows.setTracks(list);
    // Reversed, the discs run 2, 2, 2, 1, 1, which puts the headers on rows 0 and 3.
    EXPECT_EQ(counts(), (Counts{{0, 0}, {0, 1}, {1, 1}, {1, 1}, {2, 2}, {2, 2}}));
    // Two calls of setTracks, one of appendTracks, one of setShowDisc and two of setShowAlbum make
    // six.
    EXPECT_EQ(layouts.count(), 6);
}

TEST_F(TrackRowsModelTest, ADoubleClickPlaysFromTheFirstRowItAppliesTo) {
    rows.setTracks(tracks(8, {0, 3}));
    rows.select(7);
    rows.select(2, Qt::ControlModifier);
    rows.select(5, Qt::ControlModifier);
    EXPECT_EQ(rows.selection(), (std::set<int>{2, 5, 7}));

    // Row 5 is in the selection, so play starts at its first row, 2. That is id 3, at index 1 of
    // the queue because row 0 is unavailable.
    rows.activate(5);
    ASSERT_EQ(actions.plays.size(), 1u);
    EXPECT_EQ(ids(actions.plays[0].tracks), (std::vector<std::int64_t>{2, 3, 5, 6, 7, 8}));
    EXPECT_EQ(actions.plays[0].startAt, 1);

    // Outside the selection the double-click is for its own row; an unavailable row plays from
    // the next available one.
    rows.activate(3);
    ASSERT_EQ(actions.plays.size(), 2u);
    // Row 3 is unavailable, so row 4 with id 5 starts, at index 2 after ids 2 and 3.
    EXPECT_EQ(actions.plays[1].startAt, 2);

    rows.activate(-1);
    EXPECT_EQ(actions.plays.size(), 2u);
}

TEST_F(TrackRowsModelTest, SelectionClicksAndRangesKeepPositionsAcrossNewTracks) {
    rows.setTracks(tracks(6));
    rows.select(1);
    // The plain click on row 1 set the anchor, so the range runs from there to row 4.
    rows.select(4, Qt::ShiftModifier);
    EXPECT_EQ(rows.selection(), (std::set<int>{1, 2, 3, 4}));
    rows.select(3, Qt::ControlModifier);
    EXPECT_EQ(rows.selection(), (std::set<int>{1, 2, 4}));
    EXPECT_EQ(value(3, TrackRowsModel::SelectedRole), false);
    EXPECT_EQ(value(4, TrackRowsModel::SelectedRole), true);

    // New tracks: the same positions stay selected, whatever tracks are there now.
    rows.setTracks(tracks(6, {1}));
    EXPECT_EQ(rows.selection(), (std::set<int>{1, 2, 4}));
    EXPECT_EQ(value(2, TrackRowsModel::SelectedRole), true);

    rows.select(0);
    EXPECT_EQ(rows.selection(), (std::set<int>{0}));
    rows.clearSelection();
    EXPECT_TRUE(rows.selection().empty());
}

TEST_F(TrackRowsModelTest, TheTableMenuIsForTheSelectionWhenItHoldsTheClickedRow) {
    rows.setTracks(tracks(6));
    rows.setPlaylistId(9);
    rows.select(4);
    rows.select(1, Qt::ControlModifier);
    rows.select(3, Qt::ControlModifier);

    auto shows = [](TrackMenuModel& menu, const QString& title) {
        for (int row = 0; row < menu.entries()->count(); ++row)
            if (menu.entries()->value(row, "title") == title) return true;
        return false;
    };
    // tableMenu hands over ownership, so the menus are held in unique_ptr. Row 0 lies outside the
    // selection, so this one is for its track alone.
    const std::unique_ptr<TrackMenuModel> outside(rows.tableMenu(0));
    EXPECT_TRUE(shows(*outside, "Add to Favorites"));
    EXPECT_TRUE(shows(*outside, "Remove from Playlist"));

    const std::unique_ptr<TrackMenuModel> inside(rows.tableMenu(3));
    // With three tracks the menu does not offer the favourite entry.
    EXPECT_FALSE(shows(*inside, "Add to Favorites"));
    inside->trigger("play");
    ASSERT_EQ(actions.plays.size(), 1u);
    // Queued in row order (1, 3, 4), not in the order of the clicks (4, 1, 3).
    EXPECT_EQ(ids(actions.plays[0].tracks), (std::vector<std::int64_t>{2, 4, 5}));

    // The list's menu is for its one track and never removes from a playlist.
    const std::unique_ptr<TrackMenuModel> list(rows.listMenu(3));
    EXPECT_FALSE(shows(*list, "Remove from Playlist"));
    list->trigger("favorite");
    ASSERT_EQ(actions.favoriteToggles.size(), 1u);
    EXPECT_EQ(actions.favoriteToggles[0].id, 4);
}

TEST_F(TrackRowsModelTest, TheEndIsReachedWhenTheLastRowComesIntoView) {
    QSignalSpy ends(&rows, &TrackRowsModel::reachedEnd);
    rows.rowShown(0);
    // The model is still empty, so -1 equals count() - 1 and must not pass for the last row.
    rows.rowShown(-1);
    EXPECT_EQ(ends.count(), 0);

    rows.setTracks(tracks(500));
    rows.rowShown(498);
    EXPECT_EQ(ends.count(), 0);
    rows.rowShown(499);
    EXPECT_EQ(ends.count(), 1);
    // Showing the last row again reports again; the model does not remember having told the page.
    rows.rowShown(499);
    EXPECT_EQ(ends.count(), 2);

    QSignalSpy inserted(&rows, &TrackRowsModel::rowsInserted);
    rows.appendTracks(tracks(3));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(rows.count(), 503);
    // Row 499 was the last one until three more were added; now 502 is.
    rows.rowShown(499);
    EXPECT_EQ(ends.count(), 2);
    rows.rowShown(502);
    EXPECT_EQ(ends.count(), 3);
}

TEST_F(TrackRowsModelTest, TheFavouriteButtonTogglesTheRowsTrack) {
    rows.setTracks(tracks(3));
    rows.toggleFavorite(1);
    // One past the last row, so nothing may be toggled.
    rows.toggleFavorite(3);
    ASSERT_EQ(actions.favoriteToggles.size(), 1u);
    EXPECT_EQ(actions.favoriteToggles[0].id, 2);
}

TEST_F(TrackRowsModelTest, KeysActOnTheSelectionOrElseOnTheKeyboardsRow) {
    rows.setTracks(tracks(6, {1}));
    rows.setPlaylistId(9);
    // Nothing chosen yet: Return and the menu key have no row.
    rows.activateSelection();
    EXPECT_TRUE(actions.plays.empty());
    const std::unique_ptr<TrackMenuModel> none(rows.selectionMenu());
    // A menu is made even without a row to act on, with its first entry disabled.
    EXPECT_EQ(none->entries()->value(0, "enabled"), false);

    // The keyboard on an unavailable row, nothing selected: from the next available one.
    rows.setCurrent(1);
    // Toggled in and out again: the selection is empty while the keyboard stays on row 1.
    rows.toggleCurrent();
    rows.toggleCurrent();
    EXPECT_TRUE(rows.selection().empty());
    rows.activateSelection();
    ASSERT_EQ(actions.plays.size(), 1u);
    // Row 1 is unavailable, so row 2 with id 3 starts, at index 1 of the queue 1, 3, 4, 5, 6.
    EXPECT_EQ(actions.plays[0].startAt, 1);

    // With a selection, the keyboard's row elsewhere: the selection's first row.
    rows.moveTo(4);
    rows.moveTo(5, Qt::ShiftModifier);
    // Ctrl moves only the keyboard, which puts it outside the selection for the checks below.
    rows.moveTo(0, Qt::ControlModifier);
    EXPECT_EQ(rows.selection(), (std::set<int>{4, 5}));
    rows.activateSelection();
    // The first selected row, 4, holds id 5, at index 3 of that same queue.
    EXPECT_EQ(actions.plays[1].startAt, 3);
    const std::unique_ptr<TrackMenuModel> menu(rows.selectionMenu());
    menu->trigger("play");
    EXPECT_EQ(ids(actions.plays[2].tracks), (std::vector<std::int64_t>{5, 6}));
}

TEST_F(TrackRowsModelTest, TheKeyboardsRowStaysWithinTheRows) {
    QSignalSpy moves(&rows, &TrackRowsModel::currentChanged);
    // There are no rows yet, so the move does nothing and sends no signal.
    rows.moveTo(2);
    EXPECT_EQ(rows.current(), -1);
    rows.setTracks(tracks(8));
    rows.moveTo(12);
    EXPECT_EQ(rows.current(), 7);
    EXPECT_EQ(rows.selection(), (std::set<int>{7}));
    // Clamped to row 0, and the range from the anchor at 7 takes in all eight rows.
    rows.moveTo(-4, Qt::ShiftModifier);
    EXPECT_EQ(rows.current(), 0);
    EXPECT_EQ(rows.selection().size(), 8u);
    // A click puts it on the clicked row.
    rows.select(5, Qt::ControlModifier);
    EXPECT_EQ(rows.current(), 5);
    // Fewer rows: it stays at its position when there still is one, else goes to the last.
    rows.setTracks(tracks(7));
    EXPECT_EQ(rows.current(), 5);
    rows.setTracks(tracks(3));
    EXPECT_EQ(rows.current(), 2);
    rows.setTracks({});
    EXPECT_EQ(rows.current(), -1);
    // The keyboard went to 7, 0, 5, 2 and -1. The change to seven rows kept it at 5 and sent
    // nothing.
    EXPECT_EQ(moves.count(), 5);
}

// The tracks page reloads by emptying its rows and paging them in again: the keyboard's row comes
// back with the rows, unless a row was chosen meanwhile.
TEST_F(TrackRowsModelTest, TheKeyboardsRowComesBackAfterAReloadThatEmptiedTheRows) {
    rows.setTracks(tracks(8));
    rows.moveTo(5);
    rows.setTracks({});
    EXPECT_EQ(rows.current(), -1);
    rows.appendTracks(tracks(3));
    EXPECT_EQ(rows.current(), -1) << "its row is not there yet";
    // Seven rows in all now, so row 5 exists again.
    rows.appendTracks(tracks(4));
    EXPECT_EQ(rows.current(), 5);

    rows.setTracks({});
    rows.setTracks(tracks(2));
    // Chosen while row 5 is still held, which drops the hold: reaching eight rows below must not
    // move the keyboard.
    rows.setCurrent(1);
    rows.appendTracks(tracks(6));
    EXPECT_EQ(rows.current(), 1);
}

TEST_F(TrackRowsModelTest, AScreenReaderReadsARowsTextsAndMarks) {
    std::vector<Track> list = tracks(3, {2});
    list[0].album = "Blue";
    list[0].trackNo = 4;
    list[0].favorite = true;
    // Equal to the artist, so this row has no second line and its list name skips the artist,
    // while the table name keeps it.
    list[1].albumArtist = "Artist";
    rows.setTracks(list);
    EXPECT_EQ(value(0, TrackRowsModel::TableNameRole), "Track 1, Artist, Blue, 3:20, 16/44.1");
    EXPECT_EQ(value(1, TrackRowsModel::TableNameRole), "Track 2, Artist, 3:20, 16/44.1");
    EXPECT_EQ(value(0, TrackRowsModel::ListNameRole), "4, Track 1, Artist, 3:20, 16/44.1");
    // The list leaves out the second line where the row does.
    EXPECT_EQ(value(1, TrackRowsModel::ListNameRole), "Track 2, 3:20, 16/44.1");
    rows.setShowAlbum(true);
    // Showing the album brings the second line back; the absent album leaves nothing after the
    // dash.
    EXPECT_EQ(value(1, TrackRowsModel::ListNameRole),
              QStringLiteral(u"Track 2, Artist — , 3:20, 16/44.1"));

    EXPECT_EQ(value(0, TrackRowsModel::MarkNameRole), "Favorite");
    EXPECT_EQ(value(2, TrackRowsModel::MarkNameRole), "File unavailable");
    actions.changeZone(zonePlaying(1), true);
    EXPECT_EQ(value(0, TrackRowsModel::MarkNameRole), "Playing, Favorite");
    // Track 3's file is missing, but as the current track it reads "Paused" instead of "File
    // unavailable".
    actions.changeZone(zonePlaying(3), false);
    EXPECT_EQ(value(2, TrackRowsModel::MarkNameRole), "Paused");
    EXPECT_EQ(value(1, TrackRowsModel::MarkNameRole), "");
}

}  // namespace
}  // namespace quillet::app
