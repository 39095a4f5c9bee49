/*
 * Drives the backup-keeping functions and SQLite's quick check against real files in temporary
 * folders. Most backups here are one-byte files, because the code under test goes by name, place
 * and file type and never opens them. The tests compare the returned paths with a sorted listing
 * of what is on disk, so a file lost or left behind shows up as well as a wrong answer. Order
 * matters throughout: backups are moved before a new library is opened, and the damage mark left
 * by one call decides what the next one does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/earlier_backups.hpp"
#include "server/catalogue/quick_check.hpp"

namespace quillet::catalogue {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Every file below `folder`, relative to it, sorted.
std::vector<std::string> files_below(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
    }
    // Directory iteration has no set order. Byte order puts "." first, then "before-", "earlier-"
    // and "library-", and "earlier-catalogue-S-2/" ahead of "earlier-catalogue-S/" because "-"
    // sorts before "/"; the expected lists follow this.
    std::ranges::sort(names);
    return names;
}

// Makes the parent folders too, so a name such as "earlier-catalogue-X/library-20240101.db" sets
// up a folder from an earlier start in one call.
void touch(const fs::path& file, const std::string& content = "x") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << content;
}

TEST(EarlierBackups, MovedAsideOnlyWhenTheCatalogueIsMissingOrEmpty) {
    enum class State { missing, empty, present };
    const struct {
        std::string name;
        State catalogue;
        std::vector<std::string> backups;  // relative to the backups folder
        std::optional<std::string> newest;
        std::vector<std::string> after;
    } cases[] = {
        {"first start", State::missing, {}, std::nullopt, {}},
        {"deleted",
         State::missing,
         {"library-20240101.db", "library-20240102.db", "notes.txt"},
         "earlier-catalogue-S/library-20240102.db",
         {"earlier-catalogue-S/library-20240101.db", "earlier-catalogue-S/library-20240102.db",
          "notes.txt"}},
        {"emptied",
         State::empty,
         {"library-20240101.db"},
         "earlier-catalogue-S/library-20240101.db",
         {"earlier-catalogue-S/library-20240101.db"}},
        {"in place",
         State::present,
         {"library-20240101.db"},
         std::nullopt,
         {"library-20240101.db"}},
        // Moved aside at an earlier start: still reported, nothing more to move.
        {"deleted again",
         State::missing,
         {"earlier-catalogue-X/library-20240101.db"},
         "earlier-catalogue-X/library-20240101.db",
         {"earlier-catalogue-X/library-20240101.db"}},
        // The newest of the day the folder name was taken for.
        {"name taken",
         State::missing,
         {"earlier-catalogue-S/library-20240101.db", "library-20240105.db"},
         "earlier-catalogue-S-2/library-20240105.db",
         {"earlier-catalogue-S-2/library-20240105.db", "earlier-catalogue-S/library-20240101.db"}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const auto data = folder.path() / "data";
        const auto backups = data / "backups";
        fs::create_directories(data);
        if (c.catalogue == State::empty) touch(data / "library.db", "");
        // Only the size counts: any content above 0 bytes makes the catalogue present.
        if (c.catalogue == State::present) touch(data / "library.db", "SQLite format 3");
        for (const auto& name : c.backups)
            touch(backups / name);

        const auto earlier = keep_earlier_backups(data, backups, "S");
        // Has to stop the test on a mismatch, since the block below dereferences both optionals.
        ASSERT_EQ(earlier.has_value(), c.newest.has_value()) << c.name;
        if (earlier) {
            EXPECT_EQ(earlier->newest, backups / *c.newest) << c.name;
            // In "deleted again" no backup lies directly in the folder, so nothing moves and
            // kept_in stays empty, while the newest is still found one folder down.
            EXPECT_EQ(earlier->kept_in.empty(), c.name == "deleted again") << c.name;
            EXPECT_EQ(earlier->move_error, "") << c.name;
        }
        // On a first start nobody creates the backups folder, and listing a missing folder would
        // throw.
        EXPECT_EQ(fs::exists(backups) ? files_below(backups) : std::vector<std::string>{}, c.after)
            << c.name;
    }
}

// A month of nightly backups of the new catalogue later, the earlier catalogue's are all there.
TEST(EarlierBackups, TheNightlyPruningNeverReachesThem) {
    TempFolder folder;
    const auto data = folder.path() / "data";
    const auto backups = data / "backups";
    for (const char* day : {"20240101", "20240102", "20240103"})
        touch(backups / ("library-" + std::string(day) + ".db"));
    // Must come before the library is opened: once library.db has content, the call returns
    // nothing and moves nothing.
    ASSERT_TRUE(keep_earlier_backups(data, backups, "20240104-120000"));

    auto library = Library::open(data);
    ASSERT_TRUE(library);
    for (int day = 4; day <= 31; ++day) {
        // Pads to eight digits, 4 giving "20240104" and 10 giving "20240110", so that name order
        // is date order.
        const std::string stamp = (day < 10 ? "2024010" : "202401") + std::to_string(day);
        ASSERT_TRUE((*library)->backup(backups, stamp, 7));
    }
    const auto kept = files_below(backups);
    // The 3 moved backups plus the 7 that pruning leaves of the 28 made here.
    EXPECT_EQ(kept.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.begin() + 3),
              (std::vector<std::string>{"earlier-catalogue-20240104-120000/library-20240101.db",
                                        "earlier-catalogue-20240104-120000/library-20240102.db",
                                        "earlier-catalogue-20240104-120000/library-20240103.db"}));
    EXPECT_EQ(newest_backup(backups), backups / "library-20240131.db");
}

// The backups from before a damage move aside once; from then on the files beside them are copies
// of the damaged catalogue, not named as the one to restore, until the catalogue is sound again.
// A move that fails leaves no mark, so that the next check tries again.
TEST(EarlierBackups, TheBackupsFromBeforeADamageMoveAsideOnce) {
    TempFolder folder;
    const auto backups = folder.path() / "backups";
    for (const char* day : {"20240101", "20240102"})
        touch(backups / ("library-" + std::string(day) + ".db"));

    const auto first = keep_backups_from_before_damage(backups, "S");
    EXPECT_EQ(first.kept_in, backups / "before-damage-S");
    EXPECT_EQ(first.move_error, "");
    touch(backups / "library-20240103.db");  // the night's copy of the damaged catalogue
    // The mark from the first call ends this one before any move, so no "before-damage-T" appears.
    const auto again = keep_backups_from_before_damage(backups, "T");
    EXPECT_EQ(again.kept_in, fs::path());
    EXPECT_EQ(files_below(backups),
              (std::vector<std::string>{
                  ".copies-of-a-damaged-catalogue", "before-damage-S/library-20240101.db",
                  "before-damage-S/library-20240102.db", "library-20240103.db"}));
    // 20240103 is later but lies beside the mark, so it is passed over.
    EXPECT_EQ(newest_backup(backups), backups / "before-damage-S" / "library-20240102.db");
    forget_damage(backups);
    EXPECT_EQ(newest_backup(backups), backups / "library-20240103.db");

    touch(backups / "before-damage-U");  // a file where the folder would go
    // A folder of that name would only lead to "before-damage-U-2"; a plain file makes creating
    // the folder fail. The call gets that far only because the mark is gone and
    // library-20240103.db is there to move.
    const auto failed = keep_backups_from_before_damage(backups, "U");
    EXPECT_NE(failed.move_error, "");
    EXPECT_FALSE(fs::exists(backups / ".copies-of-a-damaged-catalogue"));
    EXPECT_TRUE(fs::exists(backups / "library-20240103.db"));
}

TEST(QuickCheck, FindsAPageOfZerosAndStopsWhenAsked) {
    TempFolder folder;
    const auto data = folder.path() / "data";
    {
        auto library = Library::open(data);
        ASSERT_TRUE(library);
        testing::CatalogueWriter write(**library);
        const auto source = write.source("/music");
        for (int i = 0; i < 300; ++i)
            write.track(
                {.source = source, .folder = "A", .file_name = std::to_string(i) + ".flac"});
    }
    const auto file = data / "library.db";
    // Shows the file is sound first, so that the problems found later come from the zeroed page.
    EXPECT_EQ(quick_check(file).value(), std::vector<std::string>{});

    testing::zero_page(file, "tracks");
    const auto problems = quick_check(file);
    // Damage is a result, not an error: the check succeeds and lists what it found.
    ASSERT_TRUE(problems) << problems.error().message;
    EXPECT_FALSE(problems->empty());
    EXPECT_LE(problems->size(), static_cast<std::size_t>(kQuickCheckProblems));

    std::stop_source stop;
    // Requested before the check starts, so the outcome does not depend on timing. A stopped check
    // gives no list, as an empty one would mean a sound catalogue.
    stop.request_stop();
    EXPECT_FALSE(quick_check(file, stop.get_token()));
}

}  // namespace
}  // namespace quillet::catalogue
