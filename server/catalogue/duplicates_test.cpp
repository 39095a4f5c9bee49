/*
 * Checks the duplicate report from the title key up to the lists of albums and files. Two fixtures
 * write rows into a catalogue and ask the library for a report: Catalogue builds albums whose
 * tracks have distinct hashes, so that only album grouping is at work, while FileCatalogue sets
 * hash, size, length and availability directly. An album's size is its track size times its number
 * of tracks, and it decides the order of members and which title names the group. Where sizes are
 * equal, the album written first leads through its lower id.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/duplicate_groups.hpp"

namespace quillet::catalogue {
namespace {

using testing::OpenCatalogue;
using Texts = std::vector<std::string>;
using Ids = std::vector<std::int64_t>;
namespace differences = model::duplicate_difference;

// Kept as strings so that they can stand in a Texts list and be compared with the differences of a
// group.
const std::string kTitleText(differences::title);
const std::string kArtistText(differences::album_artist);
const std::string kYearText(differences::year);
const std::string kLabelText(differences::label);
const std::string kQualityText(differences::quality);
const std::string kCountText(differences::track_count);
const std::string kSplitText(differences::split_folder);

TEST(BaseTitle, DropsWhatIsInBracketsOfAnyKind) {
    struct Case {
        std::string title;
        std::string key;
    };
    // The key falls back to the whole title only when nothing is left outside the brackets:
    // "《十一月的蕭邦》 2006" keeps just 2006, while "【Live】" falls back to live.
    for (const auto& [title, key] : std::vector<Case>{
             {"Abbey Road (Remastered 2009)", "abbeyroad"},
             {"Kind of Blue [Legacy Edition] {Disc 1}", "kindofblue"},
             {"情書（Live）", "情書"},
             {"《十一月的蕭邦》 2006", "2006"},
             {"夜曲〈Nocturne〉【Deluxe】「Bonus」『CD』", "夜曲"},
             {"Nested (a [b) c] d", "nestedd"},  // any closer closes any opener
             {"A ) B", "ab"},                    // a closer at depth 0 is dropped
             {"Open (never closed", "open"},
             {"(Wholly Bracketed)", "whollybracketed"},
             {"【Live】", "live"},
             {"???", ""},
             {"ÉTÉ 1999!", "été1999"},
             {"", ""},
         }) {
        EXPECT_EQ(admin::base_title(title), key) << title;
    }
}

// Albums with tracks written for the duplicate report.
struct Catalogue : OpenCatalogue {
    // The base OpenCatalogue is built first, so its writer is ready when this initialiser runs.
    std::int64_t source = write.source("/music");
    // Counts over all albums of a test, which keeps file names and hashes apart.
    int files = 0;

    // Designated initialisers have to follow this order of fields. Left at the defaults, an album
    // is 16/44.1 and has no artist, year or label.
    struct Album {
        std::string title;
        std::optional<std::string> artist;
        std::vector<std::string> folders;  // one track per entry
        std::int64_t bits = 16;
        std::int64_t rate = 44100;
        std::int64_t size = 100;  // per track
        std::optional<std::int64_t> year;
        std::optional<std::string> label;
    };

    // Writes one track per entry in folders: {"a", "a"} is two tracks in one folder, which the
    // report shows as a track count of 2 and the single folder a. With no entries the album has no
    // tracks. Returns the album id for comparing with the report.
    std::int64_t album(const Album& a) {
        std::optional<std::int64_t> artist;
        if (a.artist) artist = artist_id(*a.artist);
        const auto id =
            write.album({.title = a.title, .artist = artist, .year = a.year, .label = a.label});
        for (const auto& dir : a.folders) {
            ++files;
            write.track({.source = source,
                         .folder = dir,
                         .file_name = std::to_string(files) + ".flac",
                         .album = id,
                         .sample_rate = a.rate,
                         .bits = a.bits,
                         .size = a.size,
                         .md5 = fmt_md5(files)});
        }
        return id;
    }

    std::int64_t artist_id(const std::string& name) {
        // The schema refuses a second artist of the same name, so one that an earlier album wrote
        // is looked up and used again.
        auto db = library->pool().read();
        auto statement = db->prepare("SELECT id FROM artists WHERE name = ?");
        if (statement && statement->bind_all(name) && statement->step().value_or(false)) {
            return statement->row().integer(0);
        }
        return write.artist(name);
    }

    // Fills up to the 32 hex digits of an MD5: 7 gives 31 times the letter a and then 7. Different
    // numbers give different hashes, so these tracks do not show up as identical files.
    static std::string fmt_md5(int n) {
        std::string hex = std::to_string(n);
        return std::string(32 - hex.size(), 'a') + hex;
    }

    model::DuplicateReport report() {
        auto report = library->duplicate_albums();
        EXPECT_TRUE(report);
        // An error has already failed the test by now; the empty report lets the caller go on to
        // its own checks.
        return report.value_or(model::DuplicateReport{});
    }
};

// Keeps the order of the members, so comparing the list also checks the sorting.
Ids member_ids(const model::DuplicateGroup& group) {
    Ids ids;
    for (const auto& member : group.members)
        ids.push_back(member.id);
    return ids;
}

TEST(DuplicateAlbums, RemasterInAnotherFolderIsACopy) {
    Catalogue c;
    const auto first = c.album({.title = "Abbey Road", .artist = "Beatles", .folders = {"a", "a"}});
    const auto second =
        c.album({.title = "Abbey Road (Remastered)", .artist = "Beatles", .folders = {"b", "b"}});
    // The title is the same, but neither artist name contains the other, so this album stays out
    // of the group.
    c.album({.title = "Abbey Road", .artist = "Someone Else", .folders = {"c", "c"}});
    auto report = c.report();
    ASSERT_EQ(report.groups.size(), 1u);
    const auto& group = report.groups[0];
    EXPECT_EQ(group.kind, "copy");
    EXPECT_EQ(group.title, "Abbey Road");
    // Both albums are 2 * 100 bytes, so the lower id comes first.
    EXPECT_EQ(member_ids(group), (Ids{first, second}));
    // The base titles agree, but the title difference compares whole titles, brackets included:
    // abbeyroad against abbeyroadremastered.
    EXPECT_EQ(group.differences, (Texts{kTitleText}));
    EXPECT_EQ(report.albumsInvolved, 2);

    const auto& member = group.members[1];
    EXPECT_EQ(member.title, "Abbey Road (Remastered)");
    EXPECT_EQ(member.artist, "Beatles");
    EXPECT_EQ(member.trackCount, 2);
    EXPECT_EQ(member.sizeBytes, 200);
    EXPECT_EQ(member.quality, "16/44.1");
    EXPECT_EQ(member.folders, (Texts{"b"}));
    EXPECT_FALSE(member.year || member.label || member.artwork);
}

TEST(DuplicateAlbums, OtherQualityIsAVersion) {
    Catalogue c;
    c.album({.title = "Abbey Road", .artist = "Beatles", .folders = {"a"}});
    c.album({.title = "Abbey Road (24-bit)",
             .artist = "Beatles",
             .folders = {"b"},
             .bits = 24,
             .rate = 96000});
    auto report = c.report();
    ASSERT_EQ(report.groups.size(), 1u);
    EXPECT_EQ(report.groups[0].kind, "version");
    // Each album has one track, so the counts agree and quality alone makes this a version.
    EXPECT_EQ(report.groups[0].differences, (Texts{kTitleText, kQualityText}));
}

TEST(DuplicateAlbums, SharedFolderIsASplitWithTheSplitTextLast) {
    Catalogue c;
    c.album({.title = "Kind of Blue", .artist = "Miles Davis", .folders = {"kob", "kob", "kob"}});
    // A missing artist links this album to the first, and the folder kob that both use makes the
    // pair a split.
    c.album({.title = "Kind Of Blue", .folders = {"kob", "other"}, .year = 1959, .label = "CBS"});
    auto report = c.report();
    ASSERT_EQ(report.groups.size(), 1u);
    EXPECT_EQ(report.groups[0].kind, "split");
    // The title is not listed because the two differ only in case, and the quality is equal. The
    // track counts are 3 and 2.
    EXPECT_EQ(report.groups[0].differences,
              (Texts{kArtistText, kYearText, kLabelText, kCountText, kSplitText}));
    // With 200 bytes against 300, the album that spans two folders is the second member.
    EXPECT_EQ(report.groups[0].members[1].folders, (Texts{"kob", "other"}));
}

TEST(DuplicateAlbums, DifferencesCompareNormalisedTextsAndMissingYears) {
    Catalogue c;
    c.album(
        {.title = "Blue Train", .artist = "John Coltrane", .folders = {"a"}, .label = "E.C.M."});
    // The labels E.C.M., ecm and ECM normalise to the same text, and so do the three titles, so
    // neither shows up as a difference.
    c.album({.title = "blue train!", .artist = "JOHN COLTRANE", .folders = {"b"}, .label = "ecm"});
    c.album({.title = "Blue-Train", .folders = {"c"}, .year = 1957, .label = "ECM"});
    auto report = c.report();
    ASSERT_EQ(report.groups.size(), 1u);
    // Artist and year do not affect the kind: quality and track count are equal, which makes a
    // copy.
    EXPECT_EQ(report.groups[0].kind, "copy");
    // No album artist counts as the empty name; a missing year differs from any year.
    EXPECT_EQ(report.groups[0].differences, (Texts{kArtistText, kYearText}));
}

TEST(DuplicateAlbums, AlbumArtistsLinkByContainmentAndTransitively) {
    Catalogue c;
    // The normalised name thebeatles contains beatles, which is enough to link the two;
    // rollingstones matches neither.
    const auto the = c.album({.title = "Help!", .artist = "The Beatles", .folders = {"a"}});
    const auto plain = c.album({.title = "Help", .artist = "Beatles", .folders = {"b"}});
    c.album({.title = "Help", .artist = "Rolling Stones", .folders = {"c"}});
    // B and C are unrelated, but both link with A, which has no album artist.
    const auto a = c.album({.title = "Live", .folders = {"d"}, .size = 300});
    // The sizes 300, 200 and 200 put A first and leave the other two to their ids.
    const auto b = c.album({.title = "Live", .artist = "Alpha", .folders = {"e"}, .size = 200});
    const auto cc = c.album({.title = "Live", .artist = "Omega", .folders = {"f"}, .size = 200});
    auto report = c.report();
    ASSERT_EQ(report.groups.size(), 2u);
    // Both groups are copies, so the titles decide: help! sorts before live.
    EXPECT_EQ(member_ids(report.groups[0]), (Ids{the, plain}));
    EXPECT_EQ(report.groups[0].title, "Help!");
    EXPECT_EQ(member_ids(report.groups[1]), (Ids{a, b, cc}));
    // Two and three grouped albums; the third album titled Help, which links with nothing, is not
    // counted.
    EXPECT_EQ(report.albumsInvolved, 5);
}

TEST(DuplicateAlbums, PunctuationTitlesShareTheEmptyKey) {
    Catalogue c;
    c.album({.title = "???", .artist = "X", .folders = {"a"}});
    c.album({.title = "!!!", .artist = "X", .folders = {"b"}});
    auto report = c.report();
    ASSERT_EQ(report.groups.size(), 1u);
    EXPECT_EQ(report.groups[0].differences, Texts{});  // both normalise to nothing
}

TEST(DuplicateAlbums, EqualSizesPutTheSmallerIdFirst) {
    Catalogue c;
    const auto first = c.album({.title = "Tie (b)", .folders = {"a"}});
    const auto second = c.album({.title = "Tie (a)", .folders = {"b"}});
    // Two tracks of 50 bytes make 100, the same as each one-track album above, so all three tie.
    const auto third = c.album({.title = "Tie", .folders = {"c", "c"}, .size = 50});
    auto report = c.report();
    ASSERT_EQ(report.groups.size(), 1u);
    EXPECT_EQ(member_ids(report.groups[0]), (Ids{first, second, third}));
    EXPECT_EQ(report.groups[0].title, "Tie (b)");
}

TEST(DuplicateAlbums, GroupsBySplitCopyVersionThenLowerCasedTitle) {
    Catalogue c;
    // The name zeta is written first and has to come out after Alpha. Each name makes three
    // groups: a version through its bits, a copy, and a split through the shared folder ending in
    // 5.
    for (const std::string title : {"zeta", "Alpha"}) {
        c.album({.title = title + " (v1)", .folders = {title + "1"}});
        c.album({.title = title + " (v2)", .folders = {title + "2"}, .bits = 24});
        c.album({.title = "Copy " + title, .folders = {title + "3"}});
        c.album({.title = "Copy " + title + " (again)", .folders = {title + "4"}});
        c.album({.title = "Split " + title, .artist = "A", .folders = {title + "5"}});
        c.album({.title = "Split " + title, .folders = {title + "5"}});
    }
    // "Ä" lower-cases to two bytes that sort after every ASCII letter.
    c.album({.title = "Ärger", .folders = {"x"}});
    c.album({.title = "Ärger", .folders = {"y"}});
    auto report = c.report();
    Texts order;
    for (const auto& group : report.groups)
        order.push_back(group.kind + " " + group.title);
    // A group takes the title of its first member, which at equal sizes is the one written first,
    // hence (v1) and not (v2).
    EXPECT_EQ(order,
              (Texts{"split Split Alpha", "split Split zeta", "copy Copy Alpha", "copy Copy zeta",
                     "copy Ärger", "version Alpha (v1)", "version zeta (v1)"}));
    // Six albums for each of the two names, plus the two called Ärger: 6 * 2 + 2.
    EXPECT_EQ(report.albumsInvolved, 14);
}

TEST(DuplicateAlbums, EmptyCatalogueGivesAnEmptyReport) {
    Catalogue c;
    // The report joins albums to their tracks, so albums without a track are not compared at all,
    // even with equal titles.
    c.write.album({.title = "No tracks"});
    c.write.album({.title = "No tracks"});
    auto report = c.report();
    EXPECT_TRUE(report.groups.empty());
    EXPECT_TRUE(report.fileGroups.empty());
    EXPECT_EQ(report.albumsInvolved, 0);
    EXPECT_EQ(report.fileGroupsTotal, 0);
    EXPECT_EQ(report.wastedBytes, 0);
}

// Identical files: rows written straight with the hash, sample count, size and availability
// that matter.
struct FileCatalogue : OpenCatalogue {
    std::int64_t source = write.source("/music");
    int files = 0;

    // The sample count is part of what makes audio identical, so the shared default of 1000 lets
    // files with one hash match unless a test passes another length.
    std::int64_t file(const std::string& md5, std::int64_t size, std::int64_t samples = 1000,
                      bool available = true, std::string dir = "f",
                      std::optional<std::int64_t> album = std::nullopt) {
        // The fields are initialised in order, so file_name raises the counter before title reads
        // it: the first file is 1.flac and Song 1.
        return write.track({.source = source,
                            .folder = dir,
                            .file_name = std::to_string(++files) + ".flac",
                            .title = "Song " + std::to_string(files),
                            .artist_display = "Singer",
                            .album = album,
                            .sample_rate = 96000,
                            .bits = 24,
                            .available = available,
                            .size = size,
                            .md5 = md5,
                            .total_samples = samples});
    }

    // Asks for the file report alone, without the album grouping.
    DuplicateFiles files_report() {
        auto report = library->duplicate_files();
        EXPECT_TRUE(report);
        return report.value_or(DuplicateFiles{});
    }
};

const std::string kHashA(32, 'a');
const std::string kHashB(32, 'b');
const std::string kNoHash(32, '0');

TEST(DuplicateFiles, TwoCopiesOfOneFileWasteTheSmallerOne) {
    FileCatalogue c;
    const auto album = c.write.album({.title = "Record"});
    const auto small = c.file(kHashA, 30'000'000, 1000, true, "", album);
    const auto large = c.file(kHashA, 40'000'000, 1000, true, "Copies/Old");
    c.file(kHashB, 1);  // a single file is no duplicate
    // Goes through the album report to check that it takes over the file groups, their total and
    // the wasted bytes.
    auto report = c.library->duplicate_albums();
    ASSERT_TRUE(report);
    ASSERT_EQ(report->fileGroups.size(), 1u);
    const auto& group = report->fileGroups[0];
    EXPECT_EQ(group.md5, kHashA);
    // The largest file is the one to keep, so only the 30,000,000 bytes of the other are waste.
    EXPECT_EQ(group.wastedBytes, 30'000'000);
    ASSERT_EQ(group.files.size(), 2u);
    EXPECT_EQ(group.files[0].trackId, large);
    EXPECT_EQ(group.files[0].path, "Copies/Old/2.flac");
    // A file that belongs to no album is still listed, with its album left unset.
    EXPECT_EQ(group.files[0].album, std::nullopt);
    EXPECT_EQ(group.files[1].trackId, small);
    // The folder is empty for this file, so its path is the bare name without a leading slash.
    EXPECT_EQ(group.files[1].path, "1.flac");
    EXPECT_EQ(group.files[1].album, "Record");
    EXPECT_EQ(group.files[1].title, "Song 1");
    EXPECT_EQ(group.files[1].artist, "Singer");
    EXPECT_EQ(group.files[1].sizeBytes, 30'000'000);
    EXPECT_EQ(group.files[1].quality, "24/96");
    EXPECT_EQ(report->fileGroupsTotal, 1);
    EXPECT_EQ(report->wastedBytes, 30'000'000);
}

TEST(DuplicateFiles, OnlyTheHashAndTheSampleCountIdentifyAudio) {
    FileCatalogue c;
    c.file(kNoHash, 10);  // a FLAC file without an audio MD5
    c.file(kNoHash, 10);
    c.file("", 10);
    c.file("", 10);
    c.file(kHashA, 10, 1000);  // same hash, other length: not the same audio
    c.file(kHashA, 10, 2000);
    // Three pairs were written, and none of them may form a group.
    EXPECT_EQ(c.files_report().total, 0);
}

// A copy that the librarian deleted keeps its row, marked unavailable; it is no duplicate any
// more and wastes no space.
TEST(DuplicateFiles, FilesThatAreGoneDoNotCount) {
    FileCatalogue c;
    c.file(kHashA, 500);
    // Only one available file is left with this hash, so it forms no group.
    c.file(kHashA, 400, 1000, false);
    const auto kept = c.file(kHashB, 300);
    const auto copy = c.file(kHashB, 200);
    c.file(kHashB, 100, 1000, false);
    auto report = c.files_report();
    ASSERT_EQ(report.groups.size(), 1u);
    EXPECT_EQ(report.groups[0].md5, kHashB);
    ASSERT_EQ(report.groups[0].files.size(), 2u);
    EXPECT_EQ(report.groups[0].files[0].trackId, kept);
    EXPECT_EQ(report.groups[0].files[1].trackId, copy);
    // Just the 200 bytes of the copy: the file of 300 is kept, and the 100 bytes of the
    // unavailable one are not added.
    EXPECT_EQ(report.groups[0].wastedBytes, 200);
    EXPECT_EQ(report.total, 1);
    EXPECT_EQ(report.wastedBytes, 200);
}

TEST(DuplicateFiles, KeepsTheFiveHundredLargestWastesAndTotalsAll) {
    // The counter i runs from 0 to 1199 and i / 2 is an integer division, so rows 0 and 1 share a
    // hash and the size 1000, rows 2 and 3 share the next hash and the size 1001, and so on.
    FileCatalogue c;
    // 600 groups of two files; group g wastes 1000 + g bytes.
    c.write.exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1199) "
        "INSERT INTO tracks (source_id, rel_path, folder, file_name, size, mtime, title, "
        "duration_ms, sample_rate, bits, channels, total_samples, flac_md5, stream_info, "
        "audio_offset, added_at) SELECT " +
        std::to_string(c.source) +
        ", 'f' || i, '', 'f' || i, 1000 + i / 2, 1, 't', 1, 44100, 16, 2, 1000, "
        "printf('%032x', i / 2 + 1), zeroblob(34), 0, 1 FROM n");
    auto report = c.files_report();
    // The total is taken before the list is cut to 500 groups, and so are the wasted bytes checked
    // at the end.
    EXPECT_EQ(report.total, 600);
    ASSERT_EQ(report.groups.size(), 500u);
    EXPECT_EQ(report.groups.front().wastedBytes, 1599);
    // The groups kept are 599 down to 100, which makes 500, so the last one wastes 1000 + 100
    // bytes.
    EXPECT_EQ(report.groups.back().wastedBytes, 1100);
    EXPECT_TRUE(std::ranges::is_sorted(report.groups, std::ranges::greater{},
                                       &model::DuplicateFileGroup::wastedBytes));
    // The sum of 1000 + g for g from 0 to 599: 600000 + 179700 = 779700, with the 100 dropped
    // groups included.
    EXPECT_EQ(report.wastedBytes, 600 * 1000 + 599 * 600 / 2);
}

}  // namespace
}  // namespace quillet::catalogue
