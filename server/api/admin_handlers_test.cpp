/*
 * Exercises the librarian's routes over HTTP, with a LibraryServer of its own for each test so
 * that settings and scans do not leak between them. The default library is four tracks in two
 * albums, already scanned once when a test begins, and the expected counts rest on that. Settings
 * tests write with PUT and compare the reply with a later GET, byte for byte where the stored form
 * matters. Scans run in the background after the rescan route has answered, so those tests poll
 * the status until the wanted scan shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "server/api/library_server_fixture.hpp"

namespace quillet::api::testing {
namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

TEST(AdminRoutes, StatusReportsHealthScansAndWhetherAKeyIsSet) {
    LibraryServer server;
    const json status = server.json("/api/admin/status");
    EXPECT_EQ(status["health"]["tracks"], 4);
    EXPECT_EQ(status["health"]["albums"], 2);
    EXPECT_TRUE(status["scan"].is_null());
    // The one entry is the scan made at start-up: it added all four files and was not a full one.
    ASSERT_EQ(status["lastScans"].size(), 1u);
    EXPECT_EQ(status["lastScans"][0]["report"]["added"], 4);
    EXPECT_EQ(status["lastScans"][0]["full"], false);
    EXPECT_GE(status["uptimeSecs"].get<std::int64_t>(), 0);
    EXPECT_EQ(status["acoustidKeySet"], false);

    // Writes the settings, then asks the status anew. The calls share one store, so each value
    // replaces the one before it and their order matters.
    const auto key_set = [&](const char* settings) {
        EXPECT_EQ(server.send("PUT", "/api/settings", settings).status, 200u);
        return server.json("/api/admin/status")["acoustidKeySet"].get<bool>();
    };
    // Only a text with something besides blanks counts as a key: two spaces and the number 7 do
    // not, while a k between spaces does.
    EXPECT_FALSE(key_set(R"({"acoustidKey":"  "})"));
    EXPECT_FALSE(key_set(R"({"acoustidKey":7})"));
    EXPECT_TRUE(key_set(R"({"acoustidKey":" k "})"));
    // The key itself is never shown by the status.
    EXPECT_EQ(server.get("/api/admin/status").body.find("\" k \""), std::string::npos);
    // A null deletes the stored key, so the status falls back to no key.
    EXPECT_FALSE(key_set(R"({"acoustidKey":null})"));
}

TEST(AdminRoutes, KeyFromTheEnvironmentCounts) {
    // No setting is written here, so the key can only come from the environment variable. The
    // blanks around it do not stop it from counting.
    LibraryServer server(write_four_tracks, {.env = {{"QUILLET_ACOUSTID_KEY", " from-env "}}});
    EXPECT_EQ(server.json("/api/admin/status")["acoustidKeySet"], true);
}

TEST(AdminRoutes, AlbumReviewFiltersAndPaging) {
    LibraryServer server;
    // Collects the titles in the order of the reply, so the comparisons below check the sorting as
    // well as the selection.
    const auto titles = [&](const std::string& target) {
        Texts out;
        const json page = server.json(target);
        for (const auto& row : page["items"]) {
            out.push_back(row["title"].get<std::string>());
        }
        return out;
    };
    const Texts both = {"First Light", "Second Dawn"};
    EXPECT_EQ(titles("/api/admin/albums"), both);
    // An empty filter is the same as none: the handler turns a missing issue into the empty text,
    // which its filter list accepts.
    EXPECT_EQ(titles("/api/admin/albums?issue="), both);
    EXPECT_EQ(titles("/api/admin/albums?issue=cover"), both);  // no pictures anywhere
    EXPECT_EQ(titles("/api/admin/albums?issue=label"), both);
    EXPECT_EQ(titles("/api/admin/albums?issue=year"), Texts{});
    // The search ignores case: dawn finds Dawn.
    EXPECT_EQ(titles("/api/admin/albums?q=dawn"), Texts{"Second Dawn"});
    EXPECT_EQ(titles("/api/admin/albums?q=b"), Texts{"Second Dawn"});  // its folder
    // A NUL is one more character of the text, and no title, artist or folder holds one.
    for (const char* q : {"%00", "b%00", "dawn%00", "%00%25"}) {
        EXPECT_EQ(titles(std::string("/api/admin/albums?q=") + q), Texts{}) << q;
    }
    // The NUL searches must also leave no error in the server's log, since an empty list alone
    // could hide a failed query.
    EXPECT_EQ(server.process().log().find(" error "), std::string::npos);
    // The catalogue holds the limit to 1..500 and the offset to 0 and above.
    EXPECT_EQ(titles("/api/admin/albums?limit=0"), Texts{"First Light"});
    // The limit 1000 is lowered to 500 and the offset -5 raised to 0, so both albums come back
    // instead of a refusal.
    EXPECT_EQ(titles("/api/admin/albums?limit=1000&offset=-5"), both);
    // The total counts the matching albums, not the rows of the page: one row is asked for here,
    // yet the total is 2.
    EXPECT_EQ(server.json("/api/admin/albums?limit=1&offset=1")["total"], 2);

    const json row = server.json("/api/admin/albums?q=light")["items"][0];
    EXPECT_EQ(row["artist"], "Alpha");
    EXPECT_EQ(row["year"], 2001);
    EXPECT_EQ(row["trackCount"], 2);
    EXPECT_EQ(row["folder"], "A");
    EXPECT_EQ(row["quality"], "16/44.1");

    // Filters are compared exactly, so a capital letter, a plural, a leading space (%20) or an
    // unlisted word is refused.
    for (const char* issue : {"Cover", "covers", "%20any", "all"}) {
        const HttpResponse refused = server.get(std::string("/api/admin/albums?issue=") + issue);
        EXPECT_EQ(refused.status, 400u) << issue;
        EXPECT_EQ(refused.body, R"({"error":"unknown issue filter"})") << issue;
    }
    // A repeated parameter is refused while the query is being parsed, before the handler looks at
    // the filter, so the body is plain text and not a JSON error object.
    const HttpResponse twice = server.get("/api/admin/albums?limit=10&limit=20");
    EXPECT_EQ(twice.status, 400u);
    EXPECT_EQ(twice.body, "Failed to deserialize query string: duplicate field `limit`");
}

TEST(AdminRoutes, DuplicateReportFindsFilesOfTheSameAudio) {
    LibraryServer server;
    const json report = server.json("/api/admin/duplicates");
    ASSERT_EQ(report["fileGroupsTotal"], 1) << report.dump();
    const json& files = report["fileGroups"][0]["files"];
    ASSERT_EQ(files.size(), 2u);
    // Sorted first, so that the test does not depend on the order of the files within a group. The
    // two titles differ, which shows that the match does not rest on them.
    Texts titles = {files[0]["title"].get<std::string>(), files[1]["title"].get<std::string>()};
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (Texts{"Blue Moon", "Lovely Day"}));
    // With a single group, the report's total must equal that group's own figure.
    EXPECT_EQ(report["wastedBytes"], report["fileGroups"][0]["wastedBytes"]);
    EXPECT_GT(report["wastedBytes"].get<std::int64_t>(), 0);
}

TEST(AdminRoutes, SettingsAreMergedKeyByKeyAndNullDeletes) {
    LibraryServer server;
    // A fresh store is not empty: it already holds the server's id, the same one that the info
    // route shows.
    const json start = server.json("/api/settings");
    ASSERT_EQ(start.size(), 1u);
    const std::string server_id = start["serverId"].get<std::string>();
    EXPECT_EQ(server_id, server.json("/api/info")["serverId"]);

    // Keys come out in ascending order; a key given twice keeps its later value.
    const HttpResponse put =
        server.send("PUT", "/api/settings",
                    R"({"b":2,"acoustidKey":"k","nested":{"z":[1,2.5,null],"a":"é"},"b":3})");
    ASSERT_EQ(put.status, 200u) << put.body;
    EXPECT_EQ(put.header("Content-Type"), "application/json");
    // The reply is the whole store, not just the keys sent, so serverId appears although the
    // request left it out. Inside nested the keys are sorted too, and the null in its array stays:
    // only a null directly under a settings key deletes.
    EXPECT_EQ(put.body, R"({"acoustidKey":"k","b":3,"nested":{"a":"é","z":[1,2.5,null]},)"
                        R"("serverId":")" +
                            server_id + R"("})");
    EXPECT_EQ(server.get("/api/settings").body, put.body);

    // An empty object and a null for a key that does not exist are valid writes that change
    // nothing.
    for (const char* unchanged : {"{}", R"({"never":null})"}) {
        const HttpResponse same = server.send("PUT", "/api/settings", unchanged);
        EXPECT_EQ(same.status, 200u) << unchanged;
        EXPECT_EQ(same.body, put.body) << unchanged;
    }
    // b and nested go away, while c is stored, because false is a value and not a deletion. The
    // two keys not named stay as they were.
    const HttpResponse deleted =
        server.send("PUT", "/api/settings", R"({"b":null,"nested":null,"c":false})");
    EXPECT_EQ(parsed(deleted), (json{{"acoustidKey", "k"}, {"c", false}, {"serverId", server_id}}));

    struct Refused {
        std::string body;
        unsigned status;
        std::string starts;
    };
    // Text that is not valid JSON, including a valid object followed by more text, gives 400;
    // valid JSON that is not an object gives 422. Only the start of the message is compared, which
    // leaves the parser's details free to vary.
    for (const Refused& r : std::vector<Refused>{
             {"[]", 422,
              "Failed to deserialize the JSON body into the target type: "
              "invalid type: sequence, expected a map"},
             {R"("x")", 422,
              "Failed to deserialize the JSON body into the target type: "
              "invalid type: string \"x\", expected a map"},
             {"{", 400, "Failed to parse the request body as JSON: "},
             {R"({"a":1} x)", 400, "Failed to parse the request body as JSON: "}}) {
        const HttpResponse response = server.send("PUT", "/api/settings", r.body);
        EXPECT_EQ(response.status, r.status) << r.body;
        EXPECT_TRUE(response.body.starts_with(r.starts)) << r.body << " -> " << response.body;
    }
    // None of the refused bodies may have written anything, not even the a that stands before the
    // stray x.
    EXPECT_EQ(server.json("/api/settings"), parsed(deleted));
}

// The bytes of stored values as the reply gives them back: numbers in their stored form (an
// integer beyond 64 bits becomes a float), escapes only where JSON needs them, other text as
// UTF-8, keys in byte order with a repeated key keeping its later value, deep nesting kept.
TEST(AdminRoutes, SettingsKeepTheBytesOfTrickyValues) {
    LibraryServer server;
    struct Case {
        std::string key;
        std::string given;
        std::string stored;
    };
    // 125 nested arrays; the settings object around them adds one more level.
    const std::string deep_given = std::string(125, '[') + std::string(125, ']');
    // Keep the keys in ascending order and before serverId, since the expected text is built in
    // this order and the server sorts its reply. Several cases stand on either side of a border:
    // 1e15 is written out but 1e16 keeps its exponent, and 18446744073709551615 stays an integer
    // while one more becomes a float. Minus zero becomes -0.0, which keeps its sign, and an
    // escaped slash comes back as a plain one.
    const std::vector<Case> cases = {
        {"a1", "1e15", "1000000000000000.0"},
        {"a2", "1e16", "1e16"},
        {"a3", "123456789012345.6", "123456789012345.6"},
        {"a4", "0.0001", "0.0001"},
        {"a5", "0.00001", "0.00001"},
        {"a6", "1e300", "1e300"},
        {"a7", "-1.5e-7", "-1.5e-7"},
        {"a8", "-0", "-0.0"},
        {"a9", "1E2", "100.0"},
        {"b1", "0.1", "0.1"},
        {"b2", "1.2381497353139132e15", "1238149735313913.2"},
        {"b3", "18446744073709551615", "18446744073709551615"},
        {"b4", "18446744073709551616", "1.8446744073709552e19"},
        {"b5", "-9223372036854775808", "-9223372036854775808"},
        {"b6", "-9223372036854775809", "-9.223372036854776e18"},
        {"c1", R"("\u0000\u0001\u001f\b\f\n\r\t\"\\\/")", R"("\u0000\u0001\u001f\b\f\n\r\t\"\\/")"},
        {"c2", R"("\u007f\u00e9\u2028\ud83c\udfb5")", "\"\x7f\u00e9\u2028\U0001F3B5\""},
        {"d1", R"({"b":1,"a":{"y":[],"x":{}},"b":[true,false,null]})",
         R"({"a":{"x":{},"y":[]},"b":[true,false,null]})"},
        {"d2", deep_given, deep_given},
    };
    std::string body = "{";
    std::string expected = "{";
    for (const Case& c : cases) {
        body += "\"" + c.key + "\":" + c.given + ",";
        expected += "\"" + c.key + "\":" + c.stored + ",";
    }
    // The comma after the last case becomes the closing brace. The expected text keeps its comma,
    // because serverId still follows.
    body.back() = '}';
    const HttpResponse put = server.send("PUT", "/api/settings", body);
    ASSERT_EQ(put.status, 200u) << put.body;
    const std::string server_id = server.json("/api/settings")["serverId"].get<std::string>();
    expected += R"("serverId":")" + server_id + R"("})";
    EXPECT_EQ(put.body, expected);
    EXPECT_EQ(server.get("/api/settings").body, expected);
}

TEST(AdminRoutes, SettingsBodyOverTheLimitIsRefused) {
    LibraryServer server;
    // {"k":"xxx..."} of 2 MiB and one byte more.
    const std::string body = R"({"k":")" + std::string(2 * 1024 * 1024 - 7, 'x') + R"("})";
    // Six characters open the object and two close it, so 2097145 times x makes 2097153 bytes, one
    // above 2 MiB.
    ASSERT_EQ(body.size(), 2u * 1024 * 1024 + 1);
    const HttpResponse refused = server.send("PUT", "/api/settings", body);
    EXPECT_EQ(refused.status, 413u);
    EXPECT_EQ(refused.body, "Failed to buffer the request body: length limit exceeded");
    // A body that is refused for its length must not be stored in part.
    EXPECT_FALSE(server.json("/api/settings").contains("k"));
}

// A catalogue that fails: the settings table is dropped behind the server's back.
TEST(AdminRoutes, CatalogueFailuresAnswer500WithTheirTextAndCountAsNoKey) {
    LibraryServer server;
    // A key is stored before the table goes, so that the status reporting none at the end can only
    // come from the failed read.
    ASSERT_EQ(server.send("PUT", "/api/settings", R"({"acoustidKey":"k"})").status, 200u);
    const std::string database = (server.process().data_dir() / "library.db").string();
    // Needs the sqlite3 command-line tool. The server keeps running while its table is dropped.
    ASSERT_EQ(std::system(("sqlite3 '" + database + "' 'DROP TABLE settings'").c_str()), 0);

    for (const auto& [method, body] :
         std::vector<std::pair<std::string, std::string>>{{"GET", ""}, {"PUT", R"({"a":1})"}}) {
        const HttpResponse failed = server.send(method, "/api/settings", body);
        EXPECT_EQ(failed.status, 500u) << method;
        EXPECT_EQ(failed.body, R"({"error":"no such table: settings"})") << method;
    }
    EXPECT_TRUE(server.process().wait_for_log("database error error=no such table: settings"));
    // The status still answers; the key that cannot be read counts as none.
    const json status = server.json("/api/admin/status");
    EXPECT_EQ(status["acoustidKeySet"], false);
    // The track count does not depend on the settings table, so losing that table must not take
    // the whole status down.
    EXPECT_EQ(status["health"]["tracks"], 4);
}

TEST(AdminRoutes, SettingsSurviveARestart) {
    // Declared before both servers, so it is destroyed after them and the folder outlives each
    // process that uses it.
    ScratchFolder data;
    const auto start = [&] {
        return std::make_unique<LibraryServer>(write_four_tracks,
                                               ServerOptions{.data_dir = data.path()});
    };
    auto first = start();
    ASSERT_EQ(first->send("PUT", "/api/settings", R"({"theme":"dark"})").status, 200u);
    // The first server must end before the second one opens the same data folder.
    first.reset();
    auto second = start();
    EXPECT_EQ(second->json("/api/settings")["theme"], "dark");
}

// While a scan runs, the status shows its progress and the server info says so; both clear when
// it ends. Three thousand links of four files make a full rescan last long enough to be seen.
TEST(AdminRoutes, StatusAndInfoShowARunningScan) {
    // Fills the music folder with 30 folders of 100 links each: number 2999 becomes
    // links/29/2999.flac. Odd numbers link to A/01.flac and even ones to B/02.flac.
    LibraryServer server([](const std::filesystem::path& music) {
        write_four_tracks(music);
        for (int i = 0; i < 3000; ++i) {
            const auto folder = music / "links" / std::to_string(i / 100);
            std::filesystem::create_directories(folder);
            std::filesystem::create_hard_link(music / (i % 2 ? "A/01.flac" : "B/02.flac"),
                                              folder / (std::to_string(i) + ".flac"));
        }
    });
    ASSERT_EQ(server.send("POST", "/api/library/rescan?full=true").status, 202u);

    json running;
    bool info_scanning = false;
    // The deadline keeps the loop from running forever if the scan never appears or never ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const json status = server.json("/api/admin/status");
        // Only a full scan is kept, so that another scan is not taken for the requested one. The
        // last progress seen stays in running after the scan has ended.
        if (!status["scan"].is_null() && status["scan"]["full"] == true) running = status["scan"];
        // The info is a separate request and the scan may end between the two, so one sighting
        // during the loop is enough.
        if (!running.is_null() && server.json("/api/info")["scanning"] == true) {
            info_scanning = true;
        }
        // Both conditions are needed: before the queued scan begins there is no running scan
        // either, but the newest entry is then still the start-up scan, which was not full.
        if (status["scan"].is_null() && !status["lastScans"].empty() &&
            status["lastScans"][0]["full"] == true) {
            break;
        }
    }
    ASSERT_FALSE(running.is_null()) << "no running scan was seen";
    EXPECT_TRUE(info_scanning);
    EXPECT_EQ(running["sourceId"], server.json("/api/info")["sources"][0]["id"]);
    EXPECT_GE(running["startedAt"].get<std::int64_t>(), 1'700'000'000);
    EXPECT_LE(running["done"].get<std::int64_t>(), running["toRead"].get<std::int64_t>());

    const json after = server.wait_for_status();
    EXPECT_TRUE(after["scan"].is_null());
    EXPECT_EQ(after["lastScans"][0]["full"], true);
    // The 3000 links and the four original files.
    EXPECT_EQ(after["lastScans"][0]["report"]["filesSeen"], 3004);
    EXPECT_EQ(server.json("/api/info")["scanning"], false);
}

TEST(AdminRoutes, RescanIsQueuedAndAnswered202) {
    LibraryServer server;
    // Without the parameter, full defaults to false.
    const HttpResponse quick = server.send("POST", "/api/library/rescan");
    EXPECT_EQ(quick.status, 202u);
    EXPECT_EQ(quick.body, R"({"started":true})");

    const HttpResponse full = server.send("POST", "/api/library/rescan?full=true");
    EXPECT_EQ(full.status, 202u);
    EXPECT_EQ(full.body, R"({"started":true})");
    // The scan loop runs it later: a full scan reads every file again.
    const json status = server.wait_for_status(
        [](const json& s) { return !s["lastScans"].empty() && s["lastScans"][0]["full"] == true; });
    // All four files count as updated although none has changed, because a full scan reads them
    // regardless.
    EXPECT_EQ(status["lastScans"][0]["report"]["updated"], 4);

    // Only true and false are understood. The query is parsed before anything is sent to the
    // queue, so a refused request starts no scan.
    const HttpResponse refused = server.send("POST", "/api/library/rescan?full=yes");
    EXPECT_EQ(refused.status, 400u);
    EXPECT_EQ(refused.body,
              "Failed to deserialize query string: full: provided string was not `true` or "
              "`false`");
}

}  // namespace
}  // namespace quillet::api::testing
