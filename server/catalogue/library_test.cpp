#include "server/catalogue/library.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/connection.hpp"

namespace quillet::catalogue {
namespace {

using testing::OpenCatalogue;
using testing::TempFolder;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

TEST(LibraryOpen, CreatesTheDataFolderTheDatabaseAndTheArtworkFolder) {
    TempFolder folder;
    const auto data = folder.path() / "a" / "b";
    auto library = Library::open(data);
    ASSERT_TRUE(library) << library.error().text;
    EXPECT_TRUE(std::filesystem::is_regular_file(data / "library.db"));
    EXPECT_TRUE(std::filesystem::is_directory(data / "artwork"));
    EXPECT_TRUE(std::filesystem::is_empty(data / "artwork"));
    EXPECT_EQ((*library)->uptime_secs(), 0u);
    EXPECT_FALSE((*library)->is_scanning());
}

TEST(LibraryOpen, BadDataFoldersAndDatabasesAreClearErrorsThatTouchNothing) {
    TempFolder folder;
    const auto file = folder.path() / "plain-file";
    write_file(file, "x");
    auto on_file = Library::open(file);
    ASSERT_FALSE(on_file);
    EXPECT_TRUE(on_file.error().text.starts_with(file.string() + ": ")) << on_file.error().text;

    // A damaged catalogue is reported and left exactly as it was: never replaced by a new one.
    const auto data = folder.path() / "damaged";
    std::filesystem::create_directories(data);
    const std::string garbage(8192, 'Q');
    write_file(data / "library.db", garbage);
    auto damaged = Library::open(data);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().text, "database: file is not a database");
    EXPECT_EQ(read_file(data / "library.db"), garbage);

    // An artwork path taken by a file.
    const auto blocked = folder.path() / "blocked";
    std::filesystem::create_directories(blocked);
    write_file(blocked / "artwork", "x");
    auto no_artwork = Library::open(blocked);
    ASSERT_FALSE(no_artwork);
    EXPECT_TRUE(no_artwork.error().text.starts_with("artwork: ")) << no_artwork.error().text;
}

TEST(LibraryOpen, DatabaseLockedByAnotherProgramFailsAfterTheBusyTimeout) {
    TempFolder folder;
    const auto data = folder.path() / "data";
    std::filesystem::create_directories(data);
    // Another program holds an exclusive lock on a catalogue in rollback-journal mode.
    auto other = sqlite::Database::open(data / "library.db", sqlite::Database::Mode::create);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->exec("CREATE TABLE t (x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1)"));
    const auto started = std::chrono::steady_clock::now();
    auto library = Library::open(data);
    ASSERT_FALSE(library);
    EXPECT_EQ(library.error().text, "database: database is locked");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(9));
}

TEST(ScanState, ProgressExistsOnlyWhileAScanRuns) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    library.progress_add(5);
    EXPECT_FALSE(library.scan_progress());

    const auto source = catalogue.write.source(catalogue.folder.path().string());
    {
        auto scan = library.begin_scan(source, true);
        EXPECT_TRUE(library.is_scanning());
        library.progress_to_read(10);
        library.progress_add(3);
        library.progress_add(4);
        auto progress = library.scan_progress();
        ASSERT_TRUE(progress);
        EXPECT_EQ(progress->sourceId, source);
        EXPECT_TRUE(progress->full);
        EXPECT_EQ(progress->toRead, 10);
        EXPECT_EQ(progress->done, 7);
        EXPECT_GT(progress->startedAt, 0);
        scan.finished(model::ScanReport{.sourceId = source, .online = true, .filesSeen = 10});
    }
    EXPECT_FALSE(library.is_scanning());
    EXPECT_FALSE(library.scan_progress());
    // The end of a scan probes the source's folder.
    EXPECT_EQ(library.writable_sources().at(source), true);
}

// The generation moves on after every write of what the replies show and every change of what
// they show beside the database (the scan flag, a source's writability when a probe finds it
// changed), never with reads alone.
TEST(ChangeGeneration, GrowsWithWritesAndScanStateOnly) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    auto moved = [&, last = library.generation()]() mutable {
        const auto now = library.generation();
        return std::exchange(last, now) < now;
    };
    EXPECT_FALSE(moved());
    ASSERT_TRUE(library.counts());
    ASSERT_TRUE(library.albums({}));
    { auto db = library.pool().read(); }
    EXPECT_FALSE(moved());

    const auto source = catalogue.write.source(catalogue.folder.path().string());
    EXPECT_TRUE(moved());
    ASSERT_TRUE(library.put_settings({{"theme", json::Value(std::string("dark"))}}));
    EXPECT_TRUE(moved());
    { auto db = library.pool().write(); }
    EXPECT_TRUE(moved());
    {
        auto scan = library.begin_scan(source, false);
        EXPECT_TRUE(moved());
    }
    EXPECT_TRUE(moved());
    // A probe moves it only when it finds another answer than the last one.
    library.probe_writable(source, catalogue.folder.path() / "gone");
    EXPECT_TRUE(moved());
    library.probe_writable(source, catalogue.folder.path() / "gone");
    EXPECT_FALSE(moved());
    library.probe_writable(source, catalogue.folder.path());
    EXPECT_TRUE(moved());
    // Zones and players are in no reply that is kept.
    ASSERT_TRUE(library.upsert_player("mac-1", "Desk", "mac"));
    EXPECT_FALSE(moved());
}

// While a writer is at work the generation is not settled: what it has committed may not have
// moved the generation yet.
TEST(ChangeGeneration, IsSettledOnlyWhileNoWriterOfShownRowsIsAtWork) {
    OpenCatalogue catalogue;
    db::Pool& pool = catalogue.library->pool();
    const auto before = pool.settled_generation();
    ASSERT_TRUE(before);
    {
        auto db = pool.write();
        EXPECT_FALSE(pool.settled_generation());
    }
    const auto after = pool.settled_generation();
    ASSERT_TRUE(after);
    EXPECT_GT(*after, *before);
    {
        auto db = pool.write_unseen();
        EXPECT_EQ(pool.settled_generation(), after);
    }
    pool.mark_changed();
    EXPECT_GT(pool.settled_generation().value_or(0), *after);
}

// The pages of one list share its whole album listing and its track total, kept while the
// catalogue is unchanged: a write that commits, even one whose writer has not finished, shows on
// the next page.
TEST(ListPages, KeptListingsAndTotalsFollowEveryWrite) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    auto& write = catalogue.write;
    const auto source = write.source(catalogue.folder.path().string());
    for (const char* title : {"Alpha", "Beta", "Gamma"}) {
        const auto album = write.album({.title = title});
        write.track({.source = source, .folder = title, .title = title, .album = album});
    }
    const auto delta = write.album({.title = "Delta"});
    const auto hidden = write.track({.source = source,
                                     .folder = "Delta",
                                     .title = "Delta",
                                     .album = delta,
                                     .available = false});

    const model::ListQuery first{.offset = 0, .limit = 2};
    const model::ListQuery second{.offset = 2, .limit = 2};
    auto albums = library.albums(first);
    auto tracks = library.tracks(first);
    ASSERT_TRUE(albums && tracks);
    EXPECT_EQ(albums->total, 3);
    EXPECT_EQ(tracks->total, 3);
    EXPECT_EQ(testing::names_of(library.albums(second)->items), std::vector<std::string>{"Gamma"});

    // The second page of albums and a page of tracks with Delta's track available.
    const auto expect_delta_shown = [&](const model::ListQuery& track_page) {
        albums = library.albums(second);
        tracks = library.tracks(track_page);
        ASSERT_TRUE(albums && tracks);
        EXPECT_EQ(albums->total, 4);
        EXPECT_EQ(testing::names_of(albums->items), (std::vector<std::string>{"Delta", "Gamma"}));
        EXPECT_EQ(tracks->total, 4);
    };
    // Committed while the writer still holds the catalogue: the generation has not moved yet.
    {
        auto db = library.pool().write();
        EXPECT_EQ(library.albums(second)->total, 3);
        EXPECT_EQ(library.tracks(second)->total, 3);
        ASSERT_TRUE(
            db->exec("UPDATE tracks SET available = 1 WHERE id = " + std::to_string(hidden)));
        expect_delta_shown(second);
    }
    // And after it has finished, from the lists kept anew.
    expect_delta_shown(first);
    expect_delta_shown(first);
    write.exec("UPDATE tracks SET available = 0 WHERE id = " + std::to_string(hidden));
    EXPECT_EQ(library.albums(second)->total, 3);
    EXPECT_EQ(library.tracks(second)->total, 3);
}

TEST(ScanState, LastScansAreListedBySourceWhateverTheirOrder) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    const auto first = catalogue.write.source("/music/a");
    const auto second = catalogue.write.source("/music/b");
    for (auto [source, files] : {std::pair{second, 2}, std::pair{first, 1}}) {
        auto scan = library.begin_scan(source, false);
        scan.finished(model::ScanReport{.sourceId = source, .filesSeen = files});
    }
    {
        // A failed scan keeps the older summary.
        auto scan = library.begin_scan(first, true);
    }
    const auto scans = library.last_scans();
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_EQ(scans[0].report.sourceId, first);
    EXPECT_EQ(scans[0].report.filesSeen, 1);
    EXPECT_FALSE(scans[0].full);
    EXPECT_EQ(scans[1].report.sourceId, second);
}

}  // namespace
}  // namespace quillet::catalogue
