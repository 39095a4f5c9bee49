/*
 * Checks the focus filter from its texts up to the models that edit it. The text tests call plain
 * functions. The model tests run against a fake library whose focus and version they set directly,
 * and read back the focus that the model wrote there. Facets come as JSON from a stub server, so a
 * reply is set before the call that requests it, and `waitUntil` then waits for it to arrive. The
 * count of requests sent tells a reload from a mere redraw.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <string>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/shell/focus_chips_model.hpp"
#include "app/Quillet/shell/focus_popover_model.hpp"
#include "app/Quillet/shell/focus_texts.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using kit::testing::StubReply;
using kit::testing::waitUntil;

// 11025 Hz is 11.025 kHz and prints as "11.0": the decimal stays even when it is zero, because
// only an exact whole number drops it. "44100x" gives "0" since a number followed by other text
// counts as no number.
TEST(FocusTexts, KilohertzAreWholeOrCarryOneDecimal) {
    const std::vector<std::pair<QString, QString>> cases{
        {"44100", "44.1"},  {"48000", "48"},   {"352800", "352.8"}, {"11025", "11.0"},
        {"22050", "22.1"},  {"192000", "192"}, {"", "0"},           {"abc", "0"},
        {"+88200", "88.2"}, {"44100x", "0"}};
    for (const auto& [hz, khz] : cases)
        EXPECT_EQ(formatKHz(hz), khz) << hz.toStdString();
}

TEST(FocusTexts, IntegersAreReadOnlyFromPlainDecimals) {
    EXPECT_EQ(readInteger("1990"), 1990);
    EXPECT_EQ(readInteger("+24"), 24);
    EXPECT_EQ(readInteger("-3"), -3);
    // Each text breaks the rule in its own way: no digits at all, a second sign, or something
    // before or after the digits that the parser would have to skip.
    for (const char* text : {"", "+", "++1", "1.5", "24bit", " 16"})
        EXPECT_EQ(readInteger(text), std::nullopt) << text;
}

TEST(FocusTexts, ChipsListTheFiltersInTheirKindsAndChosenOrder) {
    kit::ListQuery focus;
    EXPECT_TRUE(focusChipTexts(focus).isEmpty());
    // 48000 stands before 44100 on purpose: the chips must keep the order chosen, not sort the
    // rates.
    focus.sampleRates = {48000, 44100};
    focus.bits = {24};
    focus.genres = {"Jazz", "Soul"};
    focus.labels = {"ECM"};
    focus.folder = "Vinyl/Rips";
    focus.yearFrom = 1990;
    EXPECT_EQ(focusChipTexts(focus),
              (QStringList{"48 kHz", "44.1 kHz", "24-bit", "Jazz", "Soul", "ECM",
                           QStringLiteral(u"\U0001F4C1 Vinyl/Rips"), QStringLiteral(u"1990–…")}));

    kit::ListQuery upTo;
    upTo.yearTo = 2001;
    EXPECT_EQ(focusChipTexts(upTo), QStringList{QStringLiteral(u"…–2001")});
}

// The limit of 50 makes no chip, yet `clear` must reset it too, since the focus it sets equals a
// default query.
TEST(FocusChips, ShowTheFocusAndClearItWhole) {
    testing::FakeLibraryActions library;
    library.focusValue.bits = {24};
    library.focusValue.limit = 50;
    FocusChipsModel chips{library};
    EXPECT_TRUE(chips.filtered());
    EXPECT_EQ(chips.chips(), QStringList{"24-bit"});

    QSignalSpy changes(&chips, &FocusChipsModel::changed);
    chips.refresh();
    // A refresh that finds the same focus emits nothing.
    EXPECT_EQ(changes.size(), 0);

    chips.clear();
    ASSERT_EQ(library.focusSets.size(), 1u);
    EXPECT_EQ(library.focusSets[0], kit::ListQuery());
    EXPECT_FALSE(chips.filtered());
    EXPECT_TRUE(chips.chips().isEmpty());
    // The one signal comes from `clear` itself; the test calls no second refresh.
    EXPECT_EQ(changes.size(), 1);
}

// Writes a JSON array of count and value objects, in the order given. Values go in unescaped, so
// they must hold no quotes or backslashes.
QByteArray facetList(const std::vector<std::pair<std::string, int>>& values) {
    QByteArray out = "[";
    for (const auto& [value, count] : values) {
        // The opening bracket is one byte, so a longer text means that an entry is already there
        // and a comma is due.
        if (out.size() > 1) out += ',';
        out += R"({"count":)" + QByteArray::number(count) + R"(,"value":")" +
               QByteArray::fromStdString(value) + R"("})";
    }
    return out + "]";
}

// The arguments are finished JSON arrays. Rates and bit depths are the same in all tests, and
// "96000x" is there as a rate that does not read as a number. Labels are always empty.
QByteArray facetsJson(const QByteArray& genres, const QByteArray& folders,
                      const QByteArray& years) {
    return R"({"bits":)" + facetList({{"16", 90}, {"24", 10}}) + R"(,"folders":)" + folders +
           R"(,"genres":)" + genres + R"(,"labels":[],"sampleRates":)" +
           facetList({{"44100", 1234}, {"48000", 5}, {"96000x", 1}}) + R"(,"years":)" + years + "}";
}

// The popover keeps a reference to the library, so the library is declared first: it is built
// before the popover and destroyed after it.
class FocusPopoverTest : public ::testing::Test {
  protected:
    // The reply has to be in place before `appear`, which sends the request.
    void open(const QByteArray& facets) {
        library.link.stub.on("GET", "/api/focus/facets", StubReply{200, facets});
        popover.appear();
        ASSERT_TRUE(waitUntil([&] { return popover.loaded(); }, 30s));
    }
    // The group's chips as "text" lines, "*" before the selected ones.
    QStringList chips(const QString& kind) const {
        QStringList out;
        // `groups()` is not const, while this helper is; the cast only serves to read the rows.
        const ui::RowListModel& groups = *const_cast<FocusPopoverModel&>(popover).groups();
        for (int row = 0; row < groups.count(); ++row) {
            if (groups.value(row, "kind") != kind) continue;
            for (const QVariant& chip : groups.value(row, "chips").toList()) {
                const QVariantMap map = chip.toMap();
                out << (map.value("selected").toBool() ? "*" : "") + map.value("text").toString();
            }
        }
        return out;
    }
    QStringList kinds() const {
        QStringList out;
        const ui::RowListModel& groups = *const_cast<FocusPopoverModel&>(popover).groups();
        for (int row = 0; row < groups.count(); ++row)
            out << groups.value(row, "kind").toString();
        return out;
    }

    testing::FakeLibraryActions library;
    FocusPopoverModel popover{library};
};

TEST_F(FocusPopoverTest, GroupsShowTheFacetsWithCountsAndTheFocusSelection) {
    library.focusValue.sampleRates = {44100};
    std::vector<std::pair<std::string, int>> genres;
    // Counts fall from 100 for G0 to 70 for G30. With 30 chips allowed, G30 is dropped and the
    // last one shown is G29 with 100 - 29 = 71.
    for (int i = 0; i < 31; ++i)
        genres.emplace_back("G" + std::to_string(i), 100 - i);
    open(facetsJson(facetList(genres), facetList({{"", 3}}), "[]"));

    EXPECT_EQ(library.link.sent(), (ui::testing::SentRequests{{"GET", "/api/focus/facets"}}));
    // No labels: no label group; one folder: no folder group.
    EXPECT_EQ(kinds(), (QStringList{"sampleRate", "bits", "genre"}));
    EXPECT_EQ(chips("sampleRate"), (QStringList{"*44.1 kHz  1234", "48 kHz  5", "0 kHz  1"}));
    EXPECT_EQ(chips("bits"), (QStringList{"16-bit  90", "24-bit  10"}));
    const QStringList genreChips = chips("genre");
    EXPECT_EQ(genreChips.size(), 30);
    EXPECT_EQ(genreChips.back(), "G29  71");
    EXPECT_FALSE(popover.showsYears());
    EXPECT_TRUE(popover.filtered());
}

TEST_F(FocusPopoverTest, ChipClicksEditTheFocusInTheOrderChosen) {
    open(facetsJson("[]", facetList({{"", 3}, {"Jazz", 2}, {"Rock", 1}}), "[]"));
    EXPECT_EQ(chips("folder"), (QStringList{"(top level)  3", "Jazz  2", "Rock  1"}));

    popover.toggle("sampleRate", "48000");
    popover.toggle("sampleRate", "44100");
    EXPECT_EQ(library.focusValue.sampleRates, (std::vector<std::int64_t>{48000, 44100}));
    // The first click removes 48000 and leaves {44100}; the second adds it again at the end, which
    // gives {44100, 48000}.
    popover.toggle("sampleRate", "48000");
    popover.toggle("sampleRate", "48000");
    EXPECT_EQ(library.focusValue.sampleRates, (std::vector<std::int64_t>{44100, 48000}));
    // A value that is no integer toggles 0.
    popover.toggle("sampleRate", "96000x");
    EXPECT_EQ(library.focusValue.sampleRates, (std::vector<std::int64_t>{44100, 48000, 0}));
    // Chips stay in the order of the facets, whatever the order of the clicks. The "96000x" chip
    // is selected because its value reads as 0 and the focus now holds 0.
    EXPECT_EQ(chips("sampleRate"), (QStringList{"*44.1 kHz  1234", "*48 kHz  5", "*0 kHz  1"}));

    popover.toggle("folder", "Jazz");
    EXPECT_EQ(library.focusValue.folder, "Jazz");
    popover.toggle("folder", "");
    // An empty folder is a filter of its own, the top level; only `nullopt` means no folder
    // filter. So the next click on the same chip has to clear it rather than set it again.
    EXPECT_EQ(library.focusValue.folder, "");
    EXPECT_EQ(chips("folder"), (QStringList{"*(top level)  3", "Jazz  2", "Rock  1"}));
    popover.toggle("folder", "");
    EXPECT_EQ(library.focusValue.folder, std::nullopt);
    EXPECT_EQ(library.focusSets.size(), 8u);  // one change per click

    popover.clear();
    EXPECT_EQ(library.focusValue, kit::ListQuery());
    EXPECT_FALSE(popover.filtered());
    EXPECT_EQ(chips("sampleRate"), (QStringList{"44.1 kHz  1234", "48 kHz  5", "0 kHz  1"}));
}

// The facets name three years, but the options fill the gaps: "Any" at 0, then 1971 at 1 up to
// 1976 at 6.
TEST_F(FocusPopoverTest, YearPickersOfferEveryYearFromTheFirstToTheLast) {
    open(facetsJson("[]", "[]", facetList({{"1971", 4}, {"1974", 2}, {"1976", 9}})));
    EXPECT_TRUE(popover.showsYears());
    EXPECT_EQ(popover.yearOptions(),
              (QStringList{"Any", "1971", "1972", "1973", "1974", "1975", "1976"}));
    EXPECT_EQ(popover.yearFromIndex(), 0);

    popover.setYearFrom(2);  // a year no album carries
    EXPECT_EQ(library.focusValue.yearFrom, 1972);
    EXPECT_EQ(popover.yearFromIndex(), 2);
    popover.setYearTo(1);  // the pickers are independent: "to" may come before "from"
    EXPECT_EQ(library.focusValue.yearTo, 1971);
    popover.setYearFrom(0);
    EXPECT_EQ(library.focusValue.yearFrom, std::nullopt);
    popover.setYearTo(9);  // no such entry
    // The entries end at 6, so 9 changes nothing and the bound of 1971 stays.
    EXPECT_EQ(library.focusValue.yearTo, 1971);

    // A year set elsewhere outside the range selects no entry.
    library.focusValue.yearTo = 1980;
    // The index is worked out from the focus at each call, so no refresh is needed first.
    EXPECT_EQ(popover.yearToIndex(), -1);
}

// One entry that is no year hides the whole range, even though "1999" beside it reads well. The
// facets still count as loaded.
TEST_F(FocusPopoverTest, YearListsThatDoNotReadAsYearsHideTheRange) {
    open(facetsJson("[]", "[]", facetList({{"1999", 1}})));
    EXPECT_EQ(popover.yearOptions(), (QStringList{"Any", "1999"}));

    testing::FakeLibraryActions other;
    FocusPopoverModel broken{other};
    other.link.stub.on(
        "GET", "/api/focus/facets",
        StubReply{200, facetsJson("[]", "[]", facetList({{"1999", 1}, {"n/a", 1}}))});
    broken.appear();
    ASSERT_TRUE(waitUntil([&] { return broken.loaded(); }, 30s));
    EXPECT_FALSE(broken.showsYears());
}

TEST_F(FocusPopoverTest, FacetsReloadOnANewVersionAndAFailureLeavesTheSpinner) {
    open(facetsJson("[]", "[]", "[]"));
    popover.refresh();  // same version: no request
    EXPECT_EQ(library.link.sent().size(), 1u);

    library.link.stub.on("GET", "/api/focus/facets", StubReply{500, "{}"});
    library.libraryVersionValue = 4;
    QSignalSpy changes(&popover, &FocusPopoverModel::changed);
    popover.refresh();
    EXPECT_TRUE(popover.loaded());  // the old facets stay until the reply
    ASSERT_TRUE(waitUntil([&] { return !popover.loaded(); }, 30s));
    EXPECT_EQ(library.link.sent().size(), 2u);
    // A failed load shows no alert; the missing facets are its only sign.
    EXPECT_TRUE(library.alerts.empty());

    // A load abandoned for a newer version counts as failed: no facets until the newer one ends.
    library.link.stub.on("GET", "/api/focus/facets", StubReply{200, facetsJson("[]", "[]", "[]")});
    library.libraryVersionValue = 5;
    popover.refresh();
    ASSERT_TRUE(waitUntil([&] { return popover.loaded(); }, 30s));
    // No other reply in this test has a genre, so a genre group at the end would betray that this
    // one was used.
    const QByteArray held = facetsJson(facetList({{"Held", 1}}), "[]", "[]");
    library.link.stub.on("GET", "/api/focus/facets",
                         StubReply{200, {}, "application/json", false, held.size()});
    library.libraryVersionValue = 6;
    popover.refresh();
    EXPECT_TRUE(popover.loaded());  // facets that had arrived stay during a reload
    // The fourth request must have reached the stub before the reply is replaced below, or the new
    // reply could answer it.
    ASSERT_TRUE(waitUntil([&] { return library.link.sent().size() == 4; }, 30s));
    library.link.stub.on("GET", "/api/focus/facets", StubReply{200, facetsJson("[]", "[]", "[]")});
    library.libraryVersionValue = 7;
    popover.refresh();
    // Giving up the load for version 6 drops the old facets at once, before the reply for version
    // 7.
    EXPECT_FALSE(popover.loaded());
    ASSERT_TRUE(waitUntil([&] { return popover.loaded(); }, 30s));
    library.link.stub.sendHeld(held);  // the abandoned reply, late: changes nothing
    // The condition never holds, so this waits the full 300 ms, time for the late reply to do harm
    // if it could.
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(kinds(), (QStringList{"sampleRate", "bits"}));

    // Closing drops the facets; opening loads them again.
    popover.disappear();
    library.link.stub.on("GET", "/api/focus/facets", StubReply{200, facetsJson("[]", "[]", "[]")});
    EXPECT_FALSE(popover.loaded());
    popover.refresh();  // closed: nothing loads
    EXPECT_EQ(library.link.sent().size(), 5u);
    // The version is still 7, the one loaded last: opening loads again regardless.
    popover.appear();
    ASSERT_TRUE(waitUntil([&] { return popover.loaded(); }, 30s));
    EXPECT_EQ(library.link.sent().size(), 6u);
}

}  // namespace
}  // namespace quillet::app
