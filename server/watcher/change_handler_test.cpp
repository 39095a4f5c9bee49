/*
 * Checks which roots the handler calls back for, and in what order. Batches go through
 * calls_for(), which builds a fresh handler for each case and records its calls; the rescan test
 * drives a handler of its own. The paths are mere text for the comparison and need not exist on
 * disk.
 */
#include "server/watcher/change_handler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::watcher {
namespace {

using Paths = std::vector<std::filesystem::path>;
using Calls = std::vector<std::string>;

// The roots that one batch calls back for, in call order.
Calls calls_for(const Paths& roots, const Paths& batch) {
    // Declared before the handler, whose callback holds a reference to it.
    Calls calls;
    ChangeHandler handler(
        roots, [&](const std::filesystem::path& root) { calls.push_back(root.string()); });
    handler.changed(batch);
    return calls;
}

TEST(ChangeHandler, CallsOncePerRootThatARelevantPathLiesUnder) {
    // Paths match by their spelling, folder by folder: "/music2" is not under "/music", and
    // "/private/music" is not taken for another name of it. The relevance check sees the whole
    // path, the root's own part included, so a root below ".local" gets no calls from changes.
    const struct {
        const char* what;
        Paths roots;
        Paths batch;
        Calls calls;
    } cases[] = {
        {"a file", {"/music"}, {"/music/Artist/Album/01.flac"}, {"/music"}},
        {"a hidden file", {"/music"}, {"/music/Artist/Album/.hidden"}, {}},
        {"below @ and #", {"/music"}, {"/music/@meta/a.flac", "/music/#trash/b.flac"}, {}},
        {"many in one root", {"/music"}, {"/music/a.flac", "/music/b.flac", "/music"}, {"/music"}},
        {"two roots, in root order", {"/a", "/b"}, {"/b/x.flac", "/a/y.flac"}, {"/a", "/b"}},
        {"nested root, outer first",
         {"/music", "/music/classical"},
         {"/music/classical/x.flac"},
         {"/music"}},
        {"nested root, inner first",
         {"/music/classical", "/music"},
         {"/music/classical/x.flac"},
         {"/music/classical"}},
        {"a sibling with a longer name", {"/music"}, {"/music2/a.flac"}, {}},
        {"another spelling", {"/music"}, {"/private/music/a.flac"}, {}},
        {"a root inside a hidden folder",
         {"/home/me/.local/music"},
         {"/home/me/.local/music/a.flac"},
         {}},
        {"no roots", {}, {"/music/a.flac"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calls_for(c.roots, c.batch), c.calls) << c.what;
}

TEST(ChangeHandler, RescanCallsEveryRootInOrderAndErrorsCallNone) {
    Calls calls;
    // The roots are out of alphabetical order to show that the configured order counts. The hidden
    // one is called too, since a rescan does not ask whether a path is relevant.
    ChangeHandler handler({"/b", "/a", "/home/.hidden/music"},
                          [&](const std::filesystem::path& root) { calls.push_back(root); });
    handler.error("something broke");
    EXPECT_TRUE(calls.empty());
    handler.rescan();
    EXPECT_EQ(calls, (Calls{"/b", "/a", "/home/.hidden/music"}));
}

}  // namespace
}  // namespace quillet::watcher
