/*
 * Checks that a reply comes back only for the target and generation it was kept under, and that
 * status, age and size decide what is kept. Each test works through one cache step by step, so
 * later expectations rest on what earlier steps left in it.
 */
#include "server/api/reply_cache.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillet::api {
namespace {

http::Reply page(std::string body, unsigned status = 200) {
    return http::json_reply(std::move(body), status);
}

// A miss reads as "(none)", which keeps it apart from a kept reply with an empty body.
std::string found(const ReplyCache& cache, std::string_view target, std::uint64_t generation) {
    auto reply = cache.find(target, generation);
    return reply ? reply->body : "(none)";
}

TEST(ReplyCache, GivesBackRepliesOfTheCurrentGenerationOnly) {
    ReplyCache cache(1024);
    cache.keep("/api/albums", 5, page(R"({"total":2})"));
    const auto kept = cache.find("/api/albums", 5);
    ASSERT_TRUE(kept);
    // The cache stores headers and body but no status, so this holds only while a default Reply is
    // a 200.
    EXPECT_EQ(kept->status, 200u);
    EXPECT_EQ(kept->body, R"({"total":2})");
    EXPECT_EQ(kept->headers, page("").headers);
    EXPECT_EQ(found(cache, "/api/albums?limit=1", 5), "(none)");
    EXPECT_EQ(found(cache, "/api/albums", 6), "(none)");
    EXPECT_EQ(found(cache, "/api/albums", 4), "(none)");

    // A reply computed before a change that another already superseded is not kept.
    cache.keep("/api/tracks", 6, page("six"));
    // Generation 6 is now the newest kept, so this late reply is dropped.
    cache.keep("/api/albums", 5, page("five"));
    EXPECT_EQ(found(cache, "/api/albums", 5), "(none)");
    EXPECT_EQ(found(cache, "/api/albums", 6), "(none)");
    EXPECT_EQ(found(cache, "/api/tracks", 6), "six");
    cache.keep("/api/tracks", 6, page("six again"));
    EXPECT_EQ(found(cache, "/api/tracks", 6), "six again");
}

TEST(ReplyCache, KeepsOnlyWholeSuccessfulRepliesWithinItsBound) {
    ReplyCache cache(64);
    cache.keep("/api/search", 1, page(R"({"error":"x"})", 500));
    cache.keep("/api/info", 1, page("", 204));
    EXPECT_EQ(found(cache, "/api/search", 1), "(none)");
    EXPECT_EQ(found(cache, "/api/info", 1), "(none)");

    cache.keep("/a", 1, page(std::string(100, 'x')));  // larger than the whole bound
    EXPECT_EQ(found(cache, "/a", 1), "(none)");
    // An entry costs its target plus its body: 2 + 30 = 32 here and 2 + 20 = 22 for "/c", together
    // 54 of 64. Another 22 for "/d" would make 76.
    cache.keep("/b", 1, page(std::string(30, 'b')));
    cache.keep("/c", 1, page(std::string(20, 'c')));
    EXPECT_EQ(found(cache, "/b", 1), std::string(30, 'b'));
    // No room left for it: what was kept goes.
    cache.keep("/d", 1, page(std::string(20, 'd')));
    EXPECT_EQ(found(cache, "/b", 1), "(none)");
    EXPECT_EQ(found(cache, "/d", 1), std::string(20, 'd'));
}

}  // namespace
}  // namespace quillet::api
