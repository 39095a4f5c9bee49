/*
 * Pins down which arguments tag_edit accepts and how edit_result condenses a server reply, without
 * an Api or a server. Objects are compared as compact JSON text, whose members come out in sorted
 * order, so the expected strings list them alphabetically whatever the order of the input.
 */
#include "mcp/tag_tools.hpp"

#include <gtest/gtest.h>

#include "mcp/tag_edit_fields.hpp"

namespace quillet::mcp::tools {
namespace {

TEST(TagEditObject, UsableFieldsUnderTheServersNames) {
    // The last case shows several rules at once: "3" is read as the number 3, a disc number of 0
    // is kept, and the server's own spellings albumArtist and trackNo are ignored as arguments.
    const struct {
        const char* arguments;
        const char* edit;
    } cases[] = {
        {R"({"track_ids": [1]})", "{}"},
        {R"({"title": ""})", R"({"title":""})"},
        {R"({"title": 7, "year": "x", "genres": "Rock"})", "{}"},
        {R"({"genres": []})", R"({"genres":[]})"},
        {R"({"genres": ["Rock", 5, null]})", R"({"genres":["Rock"]})"},
        {R"({"album_artist": "A", "track_no": "3", "disc_no": 0, "year": 1999,
            "artists": ["X", "Y"], "composers": ["Z"], "label": "L", "album": "B",
            "albumArtist": "ignored", "trackNo": 9})",
         R"({"album":"B","albumArtist":"A","artists":["X","Y"],"composers":["Z"],"discNo":0,)"
         R"("label":"L","trackNo":3,"year":1999})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compact(tag_edit(Json::parse(c.arguments))), c.edit) << c.arguments;
    // A vector keeps its order, so this also fixes the order of the TagEdit declaration.
    EXPECT_EQ(release_fields(),
              (std::vector<std::string>{"title", "artists", "album", "albumArtist", "trackNo",
                                        "discNo", "year", "genres", "label"}));
}

TEST(EditSummary, CountsRowsAndCopiesTheirMembers) {
    // Track 2 is changed but has a message, so it counts as an error beside track 4; track 5's
    // status is counted nowhere. Five rows thus give 1, 1 and 2.
    const Json answer = Json::parse(R"({"dryRun": true, "results": [
        {"trackId": 1, "title": "A", "status": "changed", "message": null,
         "changes": [{"field": "year", "old": null, "new": "2001"}], "extra": 1},
        {"trackId": 2, "title": "B", "status": "changed", "message": "file needs repair",
         "changes": []},
        {"trackId": 3, "title": "C", "status": "unchanged", "message": null, "changes": []},
        {"trackId": 4, "title": "D", "status": "error", "message": "track not found",
         "changes": []},
        {"trackId": 5, "status": "odd"}]})");
    const Json summary = edit_result(answer);
    EXPECT_EQ(summary["summary"], "1 would change/changed, 1 unchanged, 2 errors");
    EXPECT_EQ(summary["dryRun"], true);
    // Stops the test when the row count is wrong, since the checks below index up to row 4.
    ASSERT_EQ(summary["results"].size(), 5u);
    EXPECT_EQ(compact(summary["results"][0]),
              R"({"changes":[{"field":"year","new":"2001","old":null}],"message":null,)"
              R"("status":"changed","title":"A","trackId":1})");
    // Members the server left out come back as null, so the row keeps its shape, while unlisted
    // ones such as "extra" above are dropped.
    EXPECT_EQ(compact(summary["results"][4]),
              R"({"changes":null,"message":null,"status":"odd","title":null,"trackId":5})");

    EXPECT_EQ(compact(edit_result(Json{{"dryRun", false}})),
              R"({"dryRun":false,"results":[],"summary":"0 would change/changed, 0 unchanged, )"
              R"(0 errors"})");
    // Even a null reply must give a summary.
    EXPECT_EQ(edit_result(Json())["dryRun"], nullptr);
}

}  // namespace
}  // namespace quillet::mcp::tools
