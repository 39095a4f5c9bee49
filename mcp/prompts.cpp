/*
 * Holds the ready-made prompts as constant records and turns them into protocol JSON. `prompts`
 * lists their names, descriptions and single optional argument; `prompt` finds one by name, puts
 * the argument's value or the fallback into its text and wraps that in one user message. Both walk
 * the same table, so what is listed can also be fetched.
 */
#include "mcp/prompts.hpp"

#include <string>

#include <fmt/format.h>

#include "mcp/arguments.hpp"

namespace quillet::mcp::tools {

namespace {

// {} stands for the argument's value; lines are joined by line feeds, with none at the end.
struct PromptText {
    std::string_view name;
    std::string_view description;
    // Name of the one argument, used both in the listing and to look up the value.
    std::string_view argument;
    std::string_view argument_description;
    // Takes the place of {} when no usable value is given, so it has to fit into the sentence:
    // "... music data for the whole library in my ...".
    std::string_view fallback;
    // A fmt format string, so a literal brace in it must be doubled.
    std::string_view text;
};

constexpr PromptText complete_missing_metadata = {
    "complete_missing_metadata",
    "Find tracks and albums with missing tags or covers and fill them in, with a preview first.",
    "scope",
    "What to work on, e.g. an artist, a folder, or 'the whole library'.",
    "the whole library",
    "Complete the missing music data for {} in my Quillet library.\n"
    "\n"
    "0. For whole albums, first try find_album_on_musicbrainz and fill_album_from_musicbrainz "
    "(MusicBrainz + audio fingerprints); use the steps below for what MusicBrainz does not have.\n"
    "1. Call library_overview and list_tracks/list_albums with `missing` to see what lacks "
    "covers, years, genres, labels, composers or track numbers.\n"
    "2. Work album by album. Take values only from reliable sources you can name (the album's "
    "other tracks, the folder name, an official or well-known database you looked up). If you "
    "are not sure, leave the field empty and tell me.\n"
    "3. For each album call edit_tags and set_cover with dry_run=true, show me a short table of "
    "what would change (old \u2192 new) and the source, and wait for my OK.\n"
    "4. After I agree, repeat the calls with dry_run=false, then report what was written. "
    "Mention undo_tag_edit if I want to revert.\n"
    "Never invent data and never touch files I did not ask about.",
};

constexpr PromptText organize_into_playlists = {
    "organize_into_playlists",
    "Sort the library into groups and create playlists for them.",
    "idea",
    "How to group, e.g. by mood, genre, era or audio quality.",
    "a sensible way, such as genre and era",
    "Organize my Quillet library into playlists by {}.\n"
    "\n"
    "1. Call library_overview, then page through list_tracks (use limit/offset) to see tags, "
    "genres, years and quality.\n"
    "2. Propose 5 to 12 playlists with a name, the rule that decides membership, and how many "
    "tracks each would get. Wait for my OK.\n"
    "3. Then create them with create_playlist (track ids only from what you saw), and report the "
    "names and counts.\n"
    "Do not change tags to make the grouping work unless I ask; do not touch Favorites.",
};

// A new prompt takes effect once its address is added here; the order is that of the listing.
constexpr const PromptText* all_prompts[] = {&complete_missing_metadata, &organize_into_playlists};

}  // namespace

Json prompts() {
    Json list = Json::array();
    for (const PromptText* p : all_prompts) {
        // The argument is marked as not required because each prompt has a fallback for it.
        list.push_back(
            Json{{"arguments", Json::array({Json{{"description", p->argument_description},
                                                 {"name", p->argument},
                                                 {"required", false}}})},
                 {"description", p->description},
                 {"name", p->name}});
    }
    return list;
}

std::optional<Json> prompt(std::string_view name, const Json& arguments) {
    for (const PromptText* p : all_prompts) {
        if (p->name != name) continue;
        const std::string value = s(arguments, p->argument).value_or(std::string(p->fallback));
        // fmt::runtime is needed because the text is chosen at run time, so fmt checks it only
        // when this line runs and throws on a malformed one. The value is inserted as data: "{}
        // mood" stays "{} mood".
        const std::string text = fmt::format(fmt::runtime(p->text), value);
        return Json{{"messages", Json::array({Json{{"content", {{"text", text}, {"type", "text"}}},
                                                   {"role", "user"}}})}};
    }
    return std::nullopt;
}

}  // namespace quillet::mcp::tools
