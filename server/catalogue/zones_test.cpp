/*
 * Exercises the zone and player storage of Library against a catalogue of its own in each test.
 * Zones are saved, loaded again and compared whole or field by field, while direct SQL plants rows
 * that the save methods would not write. Where the stored bytes matter, the sqlite3 command-line
 * tool reads the file separately, so a mistake shared by saving and loading cannot hide. The later
 * zone tests cover damaged rows, ids that are not valid UTF-8 and current indexes outside the
 * queue.
 */
#include "server/catalogue/zones.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::catalogue {
namespace {

using testing::OpenCatalogue;

// The player id equals the zone id, as the repair of ill-formed ids assumes; fields not set here
// keep the defaults of StoredZone.
StoredZone zone(std::string id, std::vector<StoredQueueItem> queue = {}) {
    StoredZone z;
    z.id = id;
    z.name = "Zone " + id;
    z.player_id = id;
    z.queue = std::move(queue);
    return z;
}

// What the sqlite3 tool itself reads from the file, one line per row.
std::string sqlite3_tool(const std::filesystem::path& file, const std::string& sql) {
    // The shell sees the SQL inside double quotes, so it may hold single-quoted literals but no
    // double quotes, dollar signs or backticks.
    const std::string command = "sqlite3 '" + file.string() + "' \"" + sql + "\"";
    // The pipe is closed with pclose, which also waits for the tool to end. Only its standard
    // output is captured, so a failed query shows up as missing rows.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr)
        out += buffer;
    return out;
}

TEST(ZoneStore, SavedZonesComeBackByIdWithTheirQueuesInOrder) {
    OpenCatalogue catalogue;
    // Track 7 appears twice and the original positions are out of order with one absent, so
    // duplicates, play order and nulls must all survive.
    StoredZone b = zone("b", {{7, 2}, {5, std::nullopt}, {7, 0}});
    b.current_index = 2;
    b.position_ms = 61000;
    b.shuffle = true;
    b.repeat = "one";
    b.volume = 42.5;
    ASSERT_TRUE(catalogue.library->save_zone(b, true));
    ASSERT_TRUE(catalogue.library->save_zone(zone("a"), true));

    auto loaded = catalogue.library->load_zones();
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_EQ(loaded->zones.size(), 2u);
    // Saved second but loaded first, since loading orders by id.
    EXPECT_EQ(loaded->zones[0], zone("a"));
    EXPECT_EQ(loaded->zones[1], b);
    EXPECT_TRUE(loaded->unreadable.empty());

    EXPECT_EQ(sqlite3_tool(catalogue.library->data_folder() / "library.db",
                           "SELECT zone_id, position, track_id, ifnull(original_position, 'null') "
                           "FROM queue_items ORDER BY position"),
              "b|0|7|2\nb|1|5|null\nb|2|7|0\n");
}

TEST(ZoneStore, SavingWithoutTheQueueKeepsTheStoredQueue) {
    OpenCatalogue catalogue;
    auto& library = *catalogue.library;
    ASSERT_TRUE(library.save_zone(zone("z", {{1, std::nullopt}, {2, std::nullopt}}), true));
    StoredZone renamed = zone("z");
    renamed.name = "Kitchen";
    renamed.current_index = 1;
    // The queue in this zone is empty; had it been written, the two stored entries would be gone.
    ASSERT_TRUE(library.save_zone(renamed, false));
    auto loaded = library.load_zones();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->zones.size(), 1u);
    EXPECT_EQ(loaded->zones[0].name, "Kitchen");
    EXPECT_EQ(loaded->zones[0].current_index, 1);
    EXPECT_EQ(loaded->zones[0].queue.size(), 2u);

    // An empty queue saved with the queue removes every row.
    ASSERT_TRUE(library.save_zone(renamed, true));
    loaded = library.load_zones();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->zones[0].queue.empty());

    // The queue alone leaves the row as it is.
    StoredZone other = zone("z", {{9, std::nullopt}});
    // This zone carries the default name "Zone z", so writing its row as well would replace
    // "Kitchen".
    ASSERT_TRUE(library.save_zone_queue(other));
    loaded = library.load_zones();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->zones[0].name, "Kitchen");
    EXPECT_EQ(loaded->zones[0].queue, other.queue);
}

TEST(ZoneStore, AnUnreadableRowIsSetAsideAndTheOthersLoad) {
    OpenCatalogue catalogue;
    auto& library = *catalogue.library;
    ASSERT_TRUE(library.save_zone(zone("a", {{1, std::nullopt}}), true));
    ASSERT_TRUE(library.save_zone(zone("c", {{3, std::nullopt}}), true));
    ASSERT_TRUE(library.save_zone(zone("d", {{4, std::nullopt}}), true));
    // Three kinds of damage: text in a number column of b's row, text as a track id in d's queue,
    // and an id that is a blob. The row of d itself is sound, but a zone whose queue cannot be
    // read is set aside whole.
    catalogue.write.exec(
        "INSERT INTO zones (id, name, player_id, position_ms) VALUES ('b', 'B', 'b', 'soon');"
        "UPDATE queue_items SET track_id = 'x' WHERE zone_id = 'd';"
        "INSERT INTO zones (id, name, player_id) VALUES (x'00ff', 'Blob', 'e');");
    auto loaded = library.load_zones();
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_EQ(loaded->zones.size(), 2u);
    EXPECT_EQ(loaded->zones[0].id, "a");
    EXPECT_EQ(loaded->zones[1].id, "c");
    EXPECT_EQ(loaded->zones[1].queue, (std::vector<StoredQueueItem>{{3, std::nullopt}}));
    ASSERT_EQ(loaded->unreadable.size(), 3u);
    std::vector<std::string> ids;
    for (const auto& bad : loaded->unreadable) {
        ids.push_back(bad.id);
        EXPECT_FALSE(bad.error.message.empty());
    }
    // Bad rows are reported while the zones are read and bad queues in a later pass, so the list
    // is not in id order. The empty id is the blob's.
    std::ranges::sort(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"", "b", "d"}));
}

// A renderer's zone stored before outside text was made UTF-8 where it enters: its id is its
// player id, both holding the UDN's Latin-1 byte.
TEST(ZoneStore, ZonesStoredAsIllFormedUtf8ComeBackRepairedUnderTheirPlayersId) {
    OpenCatalogue catalogue;
    auto& library = *catalogue.library;
    // The literals are split because a hex escape takes every hex digit that follows: the c of
    // "che" would become part of it.
    StoredZone kitchen = zone(
        "upnp-K\xfc"
        "che-1",
        {{4, std::nullopt}, {5, std::nullopt}});
    kitchen.name =
        "K\xfc"
        "che";
    kitchen.current_index = 1;
    ASSERT_EQ(kitchen.id, kitchen.player_id);
    ASSERT_TRUE(library.save_zone(kitchen, true));
    auto loaded = library.load_zones();
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_EQ(loaded->zones.size(), 1u);
    const StoredZone& repaired = loaded->zones[0];
    // The single byte FC is not valid UTF-8 and becomes one U+FFFD. That escape takes exactly four
    // digits.
    EXPECT_EQ(repaired.id,
              "upnp-K\uFFFD"
              "che-1");
    EXPECT_EQ(repaired.player_id, repaired.id);
    EXPECT_EQ(repaired.name,
              "K\uFFFD"
              "che");
    EXPECT_EQ(repaired.current_index, 1);
    EXPECT_EQ(repaired.queue, kitchen.queue);
    EXPECT_TRUE(loaded->unreadable.empty());

    // The file holds it under the repaired id: its next save is its own row, and one zone loads.
    const auto file = library.data_folder() / "library.db";
    // EFBFBD is U+FFFD in UTF-8, between 4B (K) and 636865 (che). One distinct zone id in the
    // queue table means both entries moved with the row.
    EXPECT_EQ(sqlite3_tool(file, "SELECT hex(id) FROM zones"), "75706E702D4BEFBFBD6368652D31\n");
    EXPECT_EQ(sqlite3_tool(file, "SELECT DISTINCT hex(zone_id) FROM queue_items"),
              "75706E702D4BEFBFBD6368652D31\n");
    StoredZone saved = repaired;
    saved.position_ms = 5000;
    // Had the file kept the old id, this save would insert a second row instead of updating the
    // first.
    ASSERT_TRUE(library.save_zone(saved, false));
    loaded = library.load_zones();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->zones.size(), 1u);
    EXPECT_EQ(loaded->zones[0], saved);
}

// A catalogue where the player already got its second zone: that one is the zone in use.
TEST(ZoneStore, AZoneAlreadyStoredUnderTheRepairedIdWins) {
    OpenCatalogue catalogue;
    auto& library = *catalogue.library;
    // Decoding this id turns the byte FF into U+FFFD, which gives exactly the id of the second
    // zone.
    ASSERT_TRUE(library.save_zone(zone("upnp-\xff", {{1, std::nullopt}}), true));
    StoredZone second = zone("upnp-\uFFFD", {{2, std::nullopt}});
    ASSERT_TRUE(library.save_zone(second, true));
    auto loaded = library.load_zones();
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_EQ(loaded->zones.size(), 1u);
    EXPECT_EQ(loaded->zones[0], second);
    // Passing over the older zone is not an error, so it is not reported as unreadable.
    EXPECT_TRUE(loaded->unreadable.empty());
    // The old row is left as it was.
    EXPECT_EQ(sqlite3_tool(library.data_folder() / "library.db",
                           "SELECT count(*) FROM queue_items WHERE zone_id = CAST(x'75706E702DFF' "
                           "AS TEXT)"),
              "1\n");
}

TEST(ZoneStore, AStoredCurrentIndexComesBackAsStored) {
    OpenCatalogue catalogue;
    StoredZone z = zone("z", {{1, std::nullopt}});
    // No index, a negative one and the largest possible one: none points into the one-entry queue,
    // and storage must neither clamp nor reject them.
    for (const auto index : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{-3},
                             std::optional<std::int64_t>{INT64_MAX}}) {
        z.current_index = index;
        // The first round inserts the row and the later ones update it, so an absent index and the
        // replacement of a stored one are both covered.
        ASSERT_TRUE(catalogue.library->save_zone(z, false));
        auto loaded = catalogue.library->load_zones();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->zones[0].current_index, index);
    }
}

TEST(ZoneStore, APlayerSayingHelloTwiceKeepsOneRow) {
    OpenCatalogue catalogue;
    ASSERT_TRUE(catalogue.library->upsert_player("mac-1", "Desk", "mac"));
    // The same id meets the conflict clause, which replaces name and kind in the existing row.
    ASSERT_TRUE(catalogue.library->upsert_player("mac-1", "Study", "upnp"));
    // The time of the call varies, so last_seen is reduced to a comparison that prints 1.
    const std::string rows = sqlite3_tool(catalogue.library->data_folder() / "library.db",
                                          "SELECT id, name, kind, last_seen > 1600000000 "
                                          "FROM players");
    EXPECT_EQ(rows, "mac-1|Study|upnp|1\n");
}

}  // namespace
}  // namespace quillet::catalogue
