#include "server/watcher/relevant.hpp"

#include <gtest/gtest.h>

namespace quillet::watcher {
namespace {

TEST(Relevant, SkipsPathsWithAnyNameStartingWithHashDotOrAt) {
    const struct {
        const char* path;
        bool relevant;
    } cases[] = {
        {"/music/Artist/Album/01.flac", true},
        {"/music/Artist/Album/.hidden", false},
        {"/music/Artist/Album/.quillet-write-test-12-00ff", false},
        {"/music/@meta/x.flac", false},
        {"/music/@eaDir", false},
        {"/music/#trash/a/b.flac", false},
        {"/music/a.flac", true},
        {"/music/Vol. 2/x#1.flac", true},  // only the first character counts
        {"/music/a@b/c.flac", true},
        {"/home/me/.music/a.flac", false},  // the root's own names count too
        {"/music/./a/../b.flac", true},     // "." and ".." are not names
        {"music/a.flac", true},
        {"/", true},
        {"/music/\xff\xfe.flac", true},  // invalid bytes are no mark
    };
    for (const auto& c : cases)
        EXPECT_EQ(relevant(c.path), c.relevant) << c.path;
}

TEST(LiesUnder, ComparesWholeComponents) {
    const struct {
        const char* path;
        const char* root;
        bool under;
    } cases[] = {
        {"/music/a.flac", "/music", true},
        {"/music", "/music", true},
        {"/music2/a", "/music", false},
        {"/music/a", "/music/", true},
        {"/music//a", "/music", true},
        {"/mus", "/music", false},
        {"/music/classical/x", "/music/classical", true},
        {"/music/x", "/music/classical", false},
        {"/link/a", "/music", false},  // another spelling of the same folder is not under it
        {"music/a", "/music", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lies_under(c.path, c.root), c.under) << c.path << " under " << c.root;
}

}  // namespace
}  // namespace quillet::watcher
