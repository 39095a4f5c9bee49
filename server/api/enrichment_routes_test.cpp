// The enrichment routes of the real server, reaching the faked web services through the
// QUILLET_*_URL settings.
#include <gtest/gtest.h>

#include "server/api/library_server_fixture.hpp"
#include "server/enrichment/enrichment_fixture.hpp"

namespace quillet::api::testing {
namespace {

TEST(EnrichmentRoutes, TheServiceSettingsReachTheFakes) {
    // Declared before the server, so the fakes are up when their addresses go into its environment
    // and are destroyed only after it.
    enrichment::testing::FakeWebServices fake;
    const auto urls = fake.urls();
    LibraryServer server(write_four_tracks, {.env = {{"QUILLET_MUSICBRAINZ_URL", urls.musicbrainz},
                                                     {"QUILLET_ACOUSTID_URL", urls.acoustid},
                                                     {"QUILLET_COVERART_URL", urls.coverart},
                                                     {"QUILLET_WIKIDATA_URL", urls.wikidata},
                                                     {"QUILLET_WIKIPEDIA_URL", *urls.wikipedia},
                                                     {"QUILLET_ACOUSTID_KEY", std::nullopt}}});
    // The constructor has already waited for the first scan, so this returns at the first poll
    // unless another scan is running.
    server.wait_for_status();
    const auto album = std::to_string(server.album_id("First Light"));

    const auto match = server.json("/api/albums/" + album + "/match");
    EXPECT_EQ(match["candidates"][0]["id"], "11111111-1111-1111-1111-111111111111");
    // The cover link must start with the configured address, which shows that the setting also
    // shapes links handed to clients.
    EXPECT_EQ(match["candidates"][0]["coverUrl"],
              urls.coverart + "/release/11111111-1111-1111-1111-111111111111/front-250");

    const auto artists = server.json("/api/artists?q=Alpha");
    // Zero stands for "not found". The search may list other artists too, so the name is compared
    // exactly.
    std::int64_t alpha = 0;
    for (const auto& a : artists["items"])
        if (a["name"] == "Alpha") alpha = a["id"];
    ASSERT_NE(alpha, 0);
    const auto about = server.json("/api/artists/" + std::to_string(alpha) + "/about?lang=en");
    EXPECT_EQ(about["bio"], "Alpha are a British synth band formed in 1995.");
    // One request to each service: the Wikidata entity, then the summary of the English Wikipedia
    // article.
    EXPECT_EQ(fake.requests("/wikidata/wiki/Special:EntityData/Q4242.json").size(), 1u);
    EXPECT_EQ(fake.requests("/wikipedia/en/api/rest_v1/page/summary/Alpha_(band)").size(), 1u);

    const auto missing = server.get("/api/albums/999/credits");
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(parsed(missing)["error"], "album not found");
}

}  // namespace
}  // namespace quillet::api::testing
