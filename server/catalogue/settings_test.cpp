/*
 * Tests the catalogue's Library: settings, server id, AcoustID key, play history and sources. Each
 * test opens its own catalogue, so rows never carry over from one test to another. Most checks go
 * through the Library's methods; raw SQL is used to plant rows and triggers those methods would
 * not write, or to see the stored text before it is parsed. The AcoustID test also changes the
 * process environment, which outlives its catalogue.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "core/json/value.hpp"
#include "core/text/utf8.hpp"
#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/settings_json.hpp"

namespace quillet::json {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// Value; failed comparisons then show JSON.
[[maybe_unused]] static void PrintTo(const Value& value, std::ostream* out) {
    *out << to_string(value);
}
}  // namespace quillet::json

namespace quillet::catalogue {
namespace {

using json::Value;
using testing::OpenCatalogue;

// Fixes the argument as std::int64_t, so a plain literal such as 2 reaches Value as a 64-bit
// integer.
Value integer(std::int64_t n) {
    return Value(n);
}

TEST(Settings, PutSetsAndDeletesKeysAndLeavesTheRest) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    ASSERT_TRUE(library.put_settings({{"b", integer(2)}, {"c", "three"}}));
    const Value nested = Value::Object{
        {"x", Value::Array{integer(1), integer(2), Value::Object{{"y", nullptr}}}}, {"z", "é\"\\"}};
    // One call inserts a and n and deletes b, whose null means removal. The key c is not named and
    // must survive.
    ASSERT_TRUE(library.put_settings({{"a", integer(1)}, {"b", nullptr}, {"n", nested}}));

    auto settings = library.settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(*settings, (Settings{{"a", integer(1)}, {"c", "three"}, {"n", nested}}));

    // Stored compact; a stored text that is not JSON reads back as a string.
    catalogue.write.exec("INSERT INTO settings VALUES ('raw', 'abc')");
    // The column is read directly because settings() parses it, which would hide spacing or key
    // order in the stored text.
    auto db = library.pool().read();
    auto stored = db->prepare("SELECT value FROM settings WHERE key = 'n'");
    ASSERT_TRUE(stored);
    auto text = sqlite::first_row(*stored, [](sqlite::Row& row) { return row.text(0); });
    ASSERT_TRUE(text && *text);
    EXPECT_EQ(**text, json::to_string(nested));
    // The literal pins the exact form; the comparison above alone would still pass if to_string
    // and the stored text changed together.
    EXPECT_EQ(**text, R"({"x":[1,2,{"y":null}],"z":"é\"\\"})");
    auto again = library.settings();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->at("raw"), Value("abc"));
}

// Rows that another program wrote read as JSON where they are (a byte order mark in front passed
// over, "-0" the integer zero) and as strings of their text elsewhere; text that is not UTF-8,
// in keys too, is sent with U+FFFD for each ill-formed piece. A value put with such text is
// stored that way.
TEST(Settings, RowsWrittenElsewhereAndTextThatIsNotUtf8) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    const std::string bad = "\xEF\xBF\xBD";
    // The row is the text as it lies in the table, and sent is what settings_json must write for
    // it.
    struct Case {
        std::string key;
        std::string row;
        std::string sent;
    };
    // In a, the later b wins and the bare -0 becomes 0. In b, "-0" inside a string and -0e1 with
    // its exponent stay as they are. 1e400 is not accepted as a number, so it comes back as a
    // string. In g the seven marks are three for ED A0 80, one for C0, two for E0 80 and one for
    // the cut-off F0 9F 8E.
    const std::vector<Case> cases = {
        {"a", R"( {"b":1,"a":{"d":[-0],"c":2},"b":-0.0} )", R"({"a":{"c":2,"d":[0]},"b":-0.0})"},
        {"b", "\xEF\xBB\xBF[\"-0\",-0e1,-0,-0.5]", R"(["-0",-0.0,0,-0.5])"},
        {"c", "\xEF\xBB\xBFx", "\"\xEF\xBB\xBFx\""},
        {"d", "1e400", R"("1e400")"},
        {"e", "[1,]", R"("[1,]")"},
        {"f", "\"a\xFF\"", R"("\"a)" + bad + R"(\"")"},
        {"g", "\xED\xA0\x80\xC0\xE0\x80\xF0\x9F\x8E",
         "\"" + bad + bad + bad + bad + bad + bad + bad + "\""},
        {"h\xFF", "\"\\u00e9\"", "\"\xC3\xA9\""},
    };
    // The expected object is put together in the order of the cases, so their keys must stay in
    // ascending byte order, the order in which the settings are written.
    std::string expected = "{";
    {
        // The block ends the hold on the write connection before put_settings asks for one further
        // down.
        auto db = library.pool().write();
        auto insert = db->prepare("INSERT INTO settings (key, value) VALUES (?, ?)");
        ASSERT_TRUE(insert);
        for (const Case& c : cases) {
            ASSERT_TRUE(insert->bind_all(c.key, c.row));
            ASSERT_TRUE(insert->run()) << c.key;
            // SQLite takes new bindings only on a statement that has been reset.
            insert->reset();
            expected += json::to_string(Value(text::decode_utf8_lossy(c.key))) + ":" + c.sent + ",";
        }
    }
    // The closing brace overwrites the comma after the last case; with no cases it would overwrite
    // the opening brace instead.
    expected.back() = '}';
    auto settings = library.settings();
    ASSERT_TRUE(settings);
    // The byte order mark is dropped only for parsing. As x is not JSON, the whole text is kept,
    // mark included.
    EXPECT_EQ(settings->at("c"), Value("\xEF\xBB\xBFx"));
    EXPECT_EQ(settings_json(*settings), expected);

    ASSERT_TRUE(library.put_settings({{"p", Value::Object{{"k\xFF", "v\xC3"}}}}));
    auto db = library.pool().read();
    auto stored = db->prepare("SELECT value FROM settings WHERE key = 'p'");
    ASSERT_TRUE(stored);
    auto text = sqlite::first_row(*stored, [](sqlite::Row& row) { return row.text(0); });
    ASSERT_TRUE(text && *text);
    EXPECT_EQ(**text, "{\"k" + bad + "\":\"v" + bad + "\"}");
}

TEST(Settings, FailedPutAppliesNothing) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    // A trigger makes the write of one key fail; the other key must not be applied either.
    catalogue.write.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key = 'z' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The row for a is written before z is refused. RAISE(ABORT) undoes only its own statement, so
    // a disappears only because the transaction ends without a commit.
    auto put = library.put_settings({{"a", integer(1)}, {"z", integer(2)}});
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error().message, "refused");
    EXPECT_TRUE(library.settings()->empty());
}

TEST(ServerId, MadeOnceKeptAndRemadeWhenDamaged) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    auto first = library.server_id();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 32u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    // A new id would hash a later time and differ, so equality shows that the stored one was
    // returned.
    EXPECT_EQ(library.server_id(), first);
    EXPECT_EQ(library.settings()->at("serverId"), Value(*first));

    // Each value fails a different check in server_id: ten characters are fewer than the required
    // 16, 42 is not a string, and null deletes the row so that the key is not found.
    for (const Value& damaged : {Value("0123456789"), integer(42), Value(nullptr)}) {
        ASSERT_TRUE(library.put_settings({{"serverId", damaged}}));
        auto remade = library.server_id();
        ASSERT_TRUE(remade);
        EXPECT_EQ(remade->size(), 32u) << json::to_string(damaged);
        EXPECT_NE(*remade, *first);
    }
    // A longer text a client stored is kept as it is.
    ASSERT_TRUE(library.put_settings({{"serverId", "my-own-server-identity"}}));
    // At 22 characters the text passes the minimum of 16; its length need not be 32 and its
    // characters need not be hex digits.
    EXPECT_EQ(library.server_id(), "my-own-server-identity");
}

// The variable is cleared at the start, since one set in the caller's shell would decide every
// check, and again later so that it does not leak into other tests.
TEST(AcoustidKey, EnvironmentFirstThenTheStoredStringTrimmed) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    ::unsetenv("QUILLET_ACOUSTID_KEY");
    EXPECT_EQ(library.acoustid_key(), std::nullopt);

    struct Case {
        Value stored;
        std::optional<std::string> key;
    };
    // The order matters: the last case leaves " stored " in the table, and the environment checks
    // below depend on it. The k1 case shows that trimming covers the ideographic space U+3000 as
    // well as ASCII blanks.
    for (const Case& c :
         {Case{"  ", std::nullopt}, Case{"\u3000k1\n", "k1"}, Case{integer(42), std::nullopt},
          Case{Value::Array{"k"}, std::nullopt}, Case{" stored ", "stored"}}) {
        ASSERT_TRUE(library.put_settings({{"acoustidKey", c.stored}}));
        EXPECT_EQ(library.acoustid_key(), c.key) << json::to_string(c.stored);
    }

    // A blank variable means no key, whatever is stored; one that is not UTF-8 is passed over.
    ::setenv("QUILLET_ACOUSTID_KEY", " \t ", 1);
    EXPECT_EQ(library.acoustid_key(), std::nullopt);
    ::setenv("QUILLET_ACOUSTID_KEY", "\xff", 1);
    EXPECT_EQ(library.acoustid_key(), "stored");
    ::setenv("QUILLET_ACOUSTID_KEY", " from-env ", 1);
    EXPECT_EQ(library.acoustid_key(), "from-env");
    ::unsetenv("QUILLET_ACOUSTID_KEY");

    // A settings table that cannot be read counts as no key.
    catalogue.write.exec("DROP TABLE settings");
    EXPECT_EQ(library.acoustid_key(), std::nullopt);
}

TEST(PlayHistory, CompletionIsClampedAndUnknownTracksFail) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    const auto source = catalogue.write.source("/m");
    const auto track = catalogue.write.track({.source = source});
    ASSERT_TRUE(library.record_play(track, "zone-1", 1.7));
    ASSERT_TRUE(library.record_play(track, "zone-1", -0.2));
    ASSERT_TRUE(library.record_play(track, "zone-2", 0.5));
    auto db = library.pool().read();
    // Ordering by id gives the plays in the order they were recorded, so the indexes below match
    // the calls above.
    auto rows = db->prepare("SELECT zone_id, completion, played_at FROM play_history ORDER BY id");
    ASSERT_TRUE(rows);
    auto plays = sqlite::collect(*rows, [](sqlite::Row& row) {
        return std::tuple(row.text(0), row.real(1), row.integer(2));
    });
    ASSERT_TRUE(plays);
    ASSERT_EQ(plays->size(), 3u);
    // Completion is clamped to 0..1 before the insert, so 1.7 is stored as 1.0 and -0.2 as 0.0.
    // These values and 0.5 are exact in binary, so plain equality works.
    EXPECT_EQ(std::get<1>((*plays)[0]), 1.0);
    EXPECT_EQ(std::get<1>((*plays)[1]), 0.0);
    EXPECT_EQ(std::get<1>((*plays)[2]), 0.5);
    EXPECT_EQ(std::get<0>((*plays)[2]), "zone-2");
    // A loose lower bound, enough to catch a time left at zero.
    EXPECT_GT(std::get<2>((*plays)[0]), 1'600'000'000);

    // Only one track was created, so this id matches no row and the foreign key refuses the
    // insert.
    auto unknown = library.record_play(track + 100, "zone-1", 1);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "FOREIGN KEY constraint failed");
}

// The second half checks that the refusal comes before any row is written.
TEST(Sources, AnEmptyPathIsRefusedNotTakenAsTheCurrentFolder) {
    OpenCatalogue catalogue;
    auto empty = catalogue.library->add_source("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "the folder path is empty");
    auto sources = catalogue.library->sources();
    ASSERT_TRUE(sources);
    EXPECT_TRUE(sources->empty());
}

TEST(Sources, RegisteringFindsByExactRootAndProbesTheFolder) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    const auto music = catalogue.folder.path() / "Music";
    std::filesystem::create_directories(music);

    auto first = library.add_source(music);
    auto again = library.add_source(music);
    auto slashed = library.add_source(music.string() + "/");
    auto missing = library.add_source(catalogue.folder.path() / "nowhere");
    auto root = library.add_source("/");
    // A real read-only file system: creating a file fails there even for root.
    auto read_only = library.add_source("/proc");
    // All six calls succeed: a folder that is missing or cannot be written is still registered,
    // and only its writable flag tells.
    ASSERT_TRUE(first && again && slashed && missing && root && read_only);
    EXPECT_EQ(*first, *again);
    EXPECT_NE(*first, *slashed);
    catalogue.write.exec("INSERT INTO sources (name, root, online) VALUES ('Old', '/old', 0)");

    auto sources = library.sources();
    ASSERT_TRUE(sources);
    // The first two calls share one id, so six calls make five rows, and the row inserted by SQL
    // is the sixth.
    ASSERT_EQ(sources->size(), 6u);
    const auto& s = *sources;
    EXPECT_EQ(s[0].id, *first);
    EXPECT_EQ(s[0].name, "Music");
    EXPECT_EQ(s[0].root, music.string());
    EXPECT_TRUE(s[0].online);
    EXPECT_TRUE(s[0].writable);
    EXPECT_EQ(s[0].lastScanAt, std::nullopt);
    // The trailing slash makes a different root but not a different name, because the empty last
    // part of the path is skipped.
    EXPECT_EQ(s[1].name, "Music");
    EXPECT_EQ(s[1].root, music.string() + "/");
    EXPECT_FALSE(s[2].writable);  // missing folder
    // The root folder has no last component, so its root text serves as the name.
    EXPECT_EQ(s[3].name, "/");
    EXPECT_FALSE(s[4].writable);  // read-only file system
    EXPECT_EQ(s[5].name, "Old");
    EXPECT_FALSE(s[5].online);
    EXPECT_FALSE(s[5].writable);  // never probed since start-up
    // The map has an entry for each probed source, writable or not; the row inserted by SQL was
    // never probed and has none.
    EXPECT_EQ(library.writable_sources().size(), 5u);
}

TEST(Sources, ProbeLeavesNothingBehindAndNeverTouchesPlantedFiles) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    const auto music = catalogue.folder.path() / "music";
    const auto elsewhere = catalogue.folder.path() / "precious.txt";
    std::filesystem::create_directories(music);
    std::ofstream(elsewhere) << "precious";
    // Files at the names an older probe used: a file and a link to a file outside the folder.
    const auto pid = std::to_string(::getpid());
    std::ofstream(music / (".quillet-write-test-" + pid)) << "planted";
    // A probe that opened this name for writing would follow the link and change the file outside
    // the folder.
    std::filesystem::create_symlink(elsewhere, music / (".quillet-write-test-" + pid + "-link"));

    auto id = library.add_source(music);
    ASSERT_TRUE(id);
    EXPECT_TRUE(library.writable_sources().at(*id));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(music)) {
        names.push_back(entry.path().filename().string());
    }
    // Just the two planted entries remain, so whatever the probe created is gone again.
    EXPECT_EQ(names.size(), 2u);
    std::ifstream planted(music / (".quillet-write-test-" + pid));
    std::string content;
    planted >> content;
    EXPECT_EQ(content, "planted");
    std::ifstream outside(elsewhere);
    outside >> content;
    EXPECT_EQ(content, "precious");
}

}  // namespace
}  // namespace quillet::catalogue
