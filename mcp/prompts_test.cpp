/*
 * Checks the prompt listing as one exact text, then the message made from each prompt with usable,
 * unusable and missing arguments. text_of unwraps a result and checks its outer form on the way,
 * so every expanded prompt passes those checks too.
 */
#include "mcp/prompts.hpp"

#include <string>

#include <gtest/gtest.h>

namespace quillet::mcp::tools {
namespace {

std::string text_of(const Json& result) {
    EXPECT_EQ(result.size(), 1u);
    EXPECT_EQ(result["messages"].size(), 1u);
    EXPECT_EQ(result["messages"][0]["role"], "user");
    EXPECT_EQ(result["messages"][0]["content"]["type"], "text");
    // Converts the JSON string to std::string; nlohmann throws if the member has another type.
    return result["messages"][0]["content"]["text"];
}

std::string first_line(const std::string& text) {
    // Without a line feed find gives npos, and substr then returns the whole text.
    return text.substr(0, text.find('\n'));
}

TEST(Prompts, ListsBothWithOptionalArguments) {
    // dump writes members in name order, so the listing can be compared as one string.
    EXPECT_EQ(
        prompts().dump(),
        R"([{"arguments":[{"description":"What to work on, e.g. an artist, a folder, or 'the whole )"
        R"(library'.","name":"scope","required":false}],"description":"Find tracks and albums )"
        R"(with missing tags or covers and fill them in, with a preview first.","name":)"
        R"("complete_missing_metadata"},{"arguments":[{"description":"How to group, e.g. by mood, )"
        R"(genre, era or audio quality.","name":"idea","required":false}],"description":"Sort )"
        R"(the library into groups and create playlists for them.","name":)"
        R"("organize_into_playlists"}])");
}

TEST(Prompts, ExpandsTheArgumentOrItsDefault) {
    const std::string whole = text_of(*prompt("complete_missing_metadata", Json()));
    EXPECT_EQ(first_line(whole),
              "Complete the missing music data for the whole library in my Quillet library.");
    // An empty string, null, a number, another prompt's argument and arguments that are no object
    // all give the default text.
    for (const Json& arguments : {Json{{"scope", ""}}, Json{{"scope", nullptr}}, Json{{"scope", 5}},
                                  Json{{"idea", "x"}}, Json("scope")})
        EXPECT_EQ(text_of(*prompt("complete_missing_metadata", arguments)), whole) << arguments;
    // Blanks are not trimmed: the three given and the two around {} make five in a row.
    EXPECT_EQ(first_line(text_of(*prompt("complete_missing_metadata", Json{{"scope", "   "}}))),
              "Complete the missing music data for     in my Quillet library.");
    EXPECT_NE(whole.find("\n\n0. For whole albums"), std::string::npos);
    EXPECT_NE(whole.find("(old \xE2\x86\x92 new)"), std::string::npos);
    EXPECT_TRUE(whole.ends_with("never touch files I did not ask about."));
    // Eight lines: the request, a blank line, steps 0 to 4 and the closing rule.
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 7);

    const std::string organize = text_of(*prompt("organize_into_playlists", Json()));
    EXPECT_EQ(first_line(organize),
              "Organize my Quillet library into playlists by a sensible way, such as genre and "
              "era.");
    EXPECT_EQ(std::count(organize.begin(), organize.end(), '\n'), 5);
    EXPECT_TRUE(organize.ends_with("do not touch Favorites."));
    // Inserted as received: no format characters are interpreted.
    EXPECT_EQ(first_line(text_of(*prompt("organize_into_playlists", Json{{"idea", "{} mood"}}))),
              "Organize my Quillet library into playlists by {} mood.");

    // Names match exactly, so a different case or an empty name finds nothing.
    EXPECT_FALSE(prompt("Organize_into_playlists", Json()));
    EXPECT_FALSE(prompt("", Json()));
}

}  // namespace
}  // namespace quillet::mcp::tools
