#include <gtest/gtest.h>

#include "server/catalogue/mount_fixture.hpp"
#include "server/catalogue/tag_backups.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/tagwriter/id3_repair.hpp"
#include "server/tagwriter/id3_strip.hpp"
#include "server/tagwriter/write_fixture.hpp"

namespace quillet::tagwriter {
namespace {

namespace fs = std::filesystem;
using model::TagStatus;
using scanner::testing::query;
using scanner::testing::query_integer;
using scanner::testing::Rows;
using scanner::testing::write_flac;
using tagwriter::testing::cat;
using tagwriter::testing::id3_tag;

class Id3Repair : public ::testing::Test {
  protected:
    fs::path at(const std::string& rel_path) { return music.music / rel_path; }
    catalogue::Library& library() { return music.library(); }

    // A FLAC file with an ID3 tag in front; returns its bytes.
    formats::testing::Bytes tagged(const std::string& rel_path, int tone) {
        write_flac(at(rel_path), {{"TITLE", rel_path}}, tone);
        auto bytes = cat(id3_tag(100), formats::testing::read_file(at(rel_path)));
        formats::testing::write_file(at(rel_path), bytes);
        return bytes;
    }

    model::TagEditResult repair(std::vector<std::int64_t> ids, bool dry_run = false) {
        auto result = repair_id3(library(), ids, dry_run);
        EXPECT_TRUE(result) << result.error().message;
        return result.value_or(model::TagEditResult{});
    }

    scanner::testing::MusicLibrary music;
};

TEST_F(Id3Repair, NothingToRepair) {
    write_flac(at("A/1.flac"), {{"TITLE", "t"}});
    music.scan();
    EXPECT_TRUE(find_id3_tracks(library()).value().empty());
    EXPECT_TRUE(repair({}).results.empty());
}

TEST_F(Id3Repair, RepairsEveryAffectedTrackWithBackups) {
    const auto one = tagged("A/1.flac", 1);
    const auto two = tagged("A/2.flac", 2);
    write_flac(at("A/3.flac"), {{"TITLE", "clean"}}, 3);
    formats::testing::make_wav(at("A/4.wav"), {});
    music.scan();
    const auto id1 = music.track_id("A/1.flac");
    const auto id2 = music.track_id("A/2.flac");
    const auto wav = music.track_id("A/4.wav");
    EXPECT_EQ(find_id3_tracks(library()).value(), (std::vector<std::int64_t>{id1, id2}));

    const auto dry = repair({}, true);
    ASSERT_EQ(dry.results.size(), 2u);
    EXPECT_EQ(dry.results[0].status, TagStatus::changed);
    EXPECT_EQ(formats::testing::read_file(at("A/1.flac")), one);

    const auto result = repair({});
    ASSERT_EQ(result.results.size(), 2u);
    for (const auto& r : result.results) {
        EXPECT_EQ(r.status, TagStatus::changed);
        EXPECT_EQ(r.message, std::nullopt);
        EXPECT_TRUE(r.changes.empty());
    }
    EXPECT_EQ(result.results[0].title, "A/1.flac");
    EXPECT_FALSE(tagwriter::has_id3(at("A/1.flac")));
    EXPECT_TRUE(tagwriter::testing::decodes(at("A/1.flac")));
    const auto backups = query(library(),
                               "SELECT track_id, rel_path, length(id3), written_hash"
                               " FROM id3_backups ORDER BY id");
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups[0][0], std::to_string(id1));
    EXPECT_EQ(backups[0][1], "A/1.flac");
    EXPECT_EQ(backups[0][2], "110");
    EXPECT_EQ(formats::testing::run("b3sum --no-names " +
                                    formats::testing::quote(at("A/1.flac").string())),
              backups[0][3] + "\n");

    const auto others = repair({wav, 999, music.track_id("A/3.flac")});
    EXPECT_EQ(others.results[0].status, TagStatus::unchanged);
    EXPECT_EQ(others.results[0].message, "no ID3 tag");
    EXPECT_EQ(others.results[0].title, "A/4.wav");
    EXPECT_EQ(others.results[1].status, TagStatus::error);
    EXPECT_EQ(others.results[1].message, "track not found");
    EXPECT_EQ(others.results[1].title, "");
    EXPECT_EQ(others.results[2].status, TagStatus::unchanged);

    // Undo: the exact earlier bytes, the row gone; then nothing left to undo.
    ASSERT_TRUE(undo_id3_repair(library(), id2));
    EXPECT_EQ(formats::testing::read_file(at("A/2.flac")), two);
    EXPECT_EQ(query_integer(library(), "SELECT count(*) FROM id3_backups"), 1);
    EXPECT_EQ(tagwriter::testing::refusal(undo_id3_repair(library(), id2)),
              "there is no ID3 repair to undo");
    EXPECT_EQ(tagwriter::testing::refusal(undo_id3_repair(library(), 999)), "track not found");
    // The catalogue still knows both tracks, as available.
    EXPECT_EQ(query_integer(library(), "SELECT count(*) FROM tracks WHERE available = 1"), 4);
}

TEST_F(Id3Repair, UndoRefusesAChangedFile) {
    tagged("A/1.flac", 1);
    music.scan();
    const auto id = music.track_id("A/1.flac");
    ASSERT_EQ(repair({id}).results[0].status, TagStatus::changed);
    formats::testing::run("metaflac --set-tag=GENRE=x " +
                          formats::testing::quote(at("A/1.flac").string()));
    EXPECT_EQ(tagwriter::testing::refusal(undo_id3_repair(library(), id)),
              "cannot undo: the file changed since the repair");
    EXPECT_EQ(query_integer(library(), "SELECT count(*) FROM id3_backups"), 1);
}

// An undo killed after its rename leaves the tag back in front of the file and the row in place.
// That undo took the repair back; the next one removes the row and has nothing left to take back.
// So does a repair killed before its rename, whose row is not marked as undone.
TEST_F(Id3Repair, RowsTheFileNoLongerCarriesTakeNothingBack) {
    for (const bool undo_begun : {true, false}) {
        const auto tagged_bytes = tagged("A/1.flac", 1);
        music.scan();
        const auto id = music.track_id("A/1.flac");
        ASSERT_EQ(repair({id}).results[0].status, TagStatus::changed);
        // What the killed rewrite left: the old bytes, the file marked for a re-read, the row.
        formats::testing::write_file(at("A/1.flac"), tagged_bytes);
        ASSERT_TRUE(catalogue::mark_for_reread(library(), id));
        if (undo_begun) music.catalogue.write.exec("UPDATE id3_backups SET undo_begun = 1");

        EXPECT_EQ(tagwriter::testing::refusal(undo_id3_repair(library(), id)),
                  "there is no ID3 repair to undo")
            << undo_begun;
        EXPECT_EQ(formats::testing::read_file(at("A/1.flac")), tagged_bytes) << undo_begun;
        EXPECT_EQ(query_integer(library(), "SELECT count(*) FROM id3_backups"), 0) << undo_begun;
    }
}

// Refused even in a dry run while the folder is mounted read-only; found and repaired once it is
// remounted writable, without a scan in between.
TEST_F(Id3Repair, ReadOnlyFolderIsRefusedEvenInADryRun) {
    const auto bytes = tagged("A/1.flac", 1);
    catalogue::testing::PrivateMounts mounts;
    if (!mounts.available()) GTEST_SKIP() << mounts.why_not();
    mounts.read_only(music.music);
    music.scan();
    const auto id = music.track_id("A/1.flac");
    EXPECT_TRUE(find_id3_tracks(library()).value().empty());
    for (bool dry : {true, false}) {
        const auto result = repair({id}, dry);
        EXPECT_EQ(result.results[0].status, TagStatus::error);
        EXPECT_EQ(result.results[0].message,
                  "the music folder is read-only; mount it writable to edit tags");
    }
    EXPECT_EQ(formats::testing::read_file(at("A/1.flac")), bytes);

    mounts.writable(music.music);
    EXPECT_EQ(find_id3_tracks(library()).value(), std::vector<std::int64_t>{id});
    EXPECT_EQ(repair({id}, false).results[0].status, TagStatus::changed);
}

}  // namespace
}  // namespace quillet::tagwriter
