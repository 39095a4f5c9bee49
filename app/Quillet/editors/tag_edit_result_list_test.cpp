/*
 * Checks the summary line, the field labels and the rows built from a tag edit result, with no
 * server involved. Small builders make track results, and each test feeds them to the code
 * directly. The cases concentrate on combinations of status and message, because those decide what
 * is counted, which symbol is shown and whether there is anything to write.
 */
#include "app/Quillet/editors/tag_edit_result_list.hpp"

#include <gtest/gtest.h>

#include <QVariantList>
#include <QVariantMap>
#include <string>
#include <vector>

namespace quillet::app {
namespace {

using kit::schemas::TagChange;
using kit::schemas::TagEditResult;
using kit::schemas::TagStatus;
using kit::schemas::TrackTagResult;

// Builds one field change; std::nullopt for `old` or `now` stands for a value that is absent on
// that side.
TagChange change(std::string field, std::optional<std::string> old,
                 std::optional<std::string> now) {
    TagChange change;
    change.field = std::move(field);
    change.old = std::move(old);
    change.new_ = std::move(now);
    return change;
}

// Builds a track result whose title follows from its id, so id 1 is "Song 1". Message and changes
// default to none, which keeps the cases short.
TrackTagResult trackResult(std::int64_t id, TagStatus status,
                           std::optional<std::string> message = {},
                           std::vector<TagChange> changes = {}) {
    TrackTagResult result;
    result.trackId = id;
    result.title = "Song " + std::to_string(id);
    result.status = status;
    result.message = std::move(message);
    result.changes = std::move(changes);
    return result;
}

// Three to write, one refused with a message, two unchanged.
TagEditResult mixedResult() {
    // Ids 1 to 3 are writable, 4 carries the message, and 5 and 6 are unchanged, which gives the
    // counts 3, 1 and 2 in the summary.
    TagEditResult result;
    result.results = {
        trackResult(1, TagStatus::changed),   trackResult(2, TagStatus::changed),
        trackResult(3, TagStatus::changed),   trackResult(4, TagStatus::error, "read-only file"),
        trackResult(5, TagStatus::unchanged), trackResult(6, TagStatus::unchanged)};
    return result;
}

TEST(ResultListTest, SummaryCountsWhatWillBeWrittenRefusedAndUnchanged) {
    EXPECT_EQ(tagEditSummary(mixedResult(), false),
              QStringLiteral(u"3 will be written \u00b7 1 cannot be written \u00b7 2 unchanged "
                             u"\u2014 Audio data is never modified."));
    // After the write only the first part and the closing sentence differ; the counts are the
    // same.
    EXPECT_EQ(tagEditSummary(mixedResult(), true),
              QStringLiteral(u"3 written \u00b7 1 cannot be written \u00b7 2 unchanged \u2014 The "
                             u"previous tags are kept, so \u201cUndo Last Tag Edit\u201d can "
                             u"bring them back."));
    // An empty result still states its zero, and the parts for refused and unchanged tracks
    // disappear.
    EXPECT_EQ(tagEditSummary(TagEditResult{}, false),
              QStringLiteral(u"0 will be written \u2014 Audio data is never modified."));

    // Changed with a message counts only as refused; unchanged with a message counts twice;
    // an error without a message counts nowhere.
    TagEditResult odd;
    odd.results = {trackResult(1, TagStatus::changed, "too large"),
                   trackResult(2, TagStatus::unchanged, "locked"),
                   trackResult(3, TagStatus::error)};
    // The two refused are tracks 1 and 2; track 2 is also the one unchanged, and track 3 appears
    // in no count.
    EXPECT_EQ(tagEditSummary(odd, false),
              QStringLiteral(u"0 will be written \u00b7 2 cannot be written \u00b7 1 unchanged "
                             u"\u2014 Audio data is never modified."));
    // Track 1 has the status changed, but its message keeps it from counting as something to
    // write.
    EXPECT_FALSE(writesSomething(odd));
    EXPECT_TRUE(writesSomething(mixedResult()));
}

TEST(ResultListTest, FieldLabelsFollowTheTableAndUnknownNamesStayAsTheyAre) {
    // The last case has no entry in the label table and must come back as it was given.
    const std::vector<std::pair<QString, QString>> cases{
        {"title", "Title"},   {"artists", "Artist"},     {"albumArtist", "Album Artist"},
        {"trackNo", "Track"}, {"discNo", "Disc"},        {"genres", "Genre"},
        {"label", "Label"},   {"composers", "Composer"}, {"cover", "Cover"},
        {"mood", "mood"}};
    for (const auto& [field, label] : cases)
        EXPECT_EQ(tagFieldLabel(field), label) << field.toStdString();
}

TEST(ResultListTest, RowsCarryTheSymbolWarningChangesAndUnchangedLine) {
    TagEditResult result;
    // Track 1 is writable and has one value added and one removed; track 2 is refused by its
    // message; track 3 is unchanged but still has a message and a change; track 4 is an error
    // without a message.
    result.results = {trackResult(1, TagStatus::changed, {},
                                  {change("composers", std::nullopt, "Bach"),
                                   change("year", "1999", std::nullopt)}),
                      trackResult(2, TagStatus::changed, "too large"),
                      trackResult(3, TagStatus::unchanged, "locked", {change("title", "A", "B")}),
                      trackResult(4, TagStatus::error)};
    ResultListModel list;
    list.show(result, false);
    // The pointer stays good for the second show() below, since the list keeps the same row model
    // and only replaces its rows.
    auto* rows = list.tracks();
    ASSERT_EQ(rows->count(), 4);
    EXPECT_EQ(rows->value(0, "trackId").toLongLong(), 1);
    EXPECT_EQ(rows->value(0, "title").toString(), "Song 1");
    EXPECT_EQ(rows->value(0, "symbol").toString(), "pencil.circle");
    const auto changes = rows->value(0, "changes").toList();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].toMap()["label"].toString(), "Composer");
    // The composer had no old value, so the dash stands on the old side; for the year it stands on
    // the new side.
    EXPECT_EQ(changes[0].toMap()["old"].toString(), QStringLiteral(u"\u2014"));
    EXPECT_EQ(changes[0].toMap()["new"].toString(), "Bach");
    EXPECT_EQ(changes[1].toMap()["new"].toString(), QStringLiteral(u"\u2014"));
    EXPECT_FALSE(rows->value(0, "unchanged").toBool());

    // A message takes the symbol away and shows the warning.
    EXPECT_EQ(rows->value(1, "symbol").toString(), "");
    EXPECT_EQ(rows->value(1, "message").toString(), "too large");
    EXPECT_EQ(rows->value(2, "message").toString(), "locked");
    // Changes are listed whatever the status of the track.
    EXPECT_EQ(rows->value(2, "changes").toList().size(), 1);
    EXPECT_TRUE(rows->value(2, "unchanged").toBool());
    // Without a message the symbol is still empty, because the status is not changed.
    EXPECT_EQ(rows->value(3, "symbol").toString(), "");

    // Showing the same result as written replaces the rows and switches symbol, flag and summary
    // together.
    list.show(result, true);
    EXPECT_EQ(rows->value(0, "symbol").toString(), "checkmark.circle.fill");
    EXPECT_TRUE(list.written());
    EXPECT_TRUE(list.summary().startsWith("1 written"));
}

}  // namespace
}  // namespace quillet::app
