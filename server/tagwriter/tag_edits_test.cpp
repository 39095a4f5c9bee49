#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "core/hash/blake3.hpp"
#include "core/text/base64.hpp"
#include "core/text/hex.hpp"
#include "formats/flac_layout.hpp"
#include "server/catalogue/mount_fixture.hpp"
#include "server/catalogue/tag_backups.hpp"
#include "server/catalogue/track_file_check.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/tagwriter/cover.hpp"
#include "server/tagwriter/id3_repair.hpp"
#include "server/tagwriter/metadata_blocks.hpp"
#include "server/tagwriter/metadata_write.hpp"
#include "server/tagwriter/tag_edits.hpp"
#include "server/tagwriter/write_fixture.hpp"

// Edits are written with designated initialisers naming only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quillet::tagwriter {
namespace {

namespace fs = std::filesystem;
using formats::testing::Bytes;
using model::TagEdit;
using model::TagStatus;
using scanner::testing::query;
using scanner::testing::query_integer;
using scanner::testing::Rows;
using scanner::testing::write_flac;
using tagwriter::testing::metaflac;

const auto kKeep = tagwriter::CoverRequest::from(std::nullopt, false);

class TagEdits : public ::testing::Test {
  protected:
    fs::path at(const std::string& rel_path) { return music.music / rel_path; }
    catalogue::Library& library() { return music.library(); }
    Rows rows(const std::string& sql) { return query(library(), sql); }

    // A scanned FLAC file with the tags; its track id.
    std::int64_t track(const std::string& rel_path, const scanner::testing::Tags& tags) {
        write_flac(at(rel_path), tags);
        music.scan();
        return music.track_id(rel_path);
    }

    model::TagEditResult edit(std::vector<std::int64_t> ids, const TagEdit& edit,
                              const tagwriter::CoverRequest& cover = kKeep, bool dry_run = false) {
        auto result = edit_tags(library(), ids, edit, cover, dry_run);
        EXPECT_TRUE(result) << result.error().message;
        return result.value_or(model::TagEditResult{});
    }

    // Undoes edit after edit of the track at A/1.flac, each leaving the file's bytes as `states`
    // had them before, down to the first; then no edit is left to undo.
    void undo_down_to_the_first(std::int64_t id, std::vector<Bytes> states) {
        while (states.size() > 1) {
            states.pop_back();
            const auto undone = undo_tag_edit(library(), id);
            ASSERT_TRUE(undone) << undone.error();
            EXPECT_EQ(formats::testing::read_file(at("A/1.flac")), states.back());
        }
        EXPECT_EQ(tagwriter::testing::refusal(undo_tag_edit(library(), id)),
                  "there is no earlier tag edit to undo");
    }

    std::string head_hash(const std::string& rel_path) {
        return hash::hex(hash::hash(formats::read_layout_from_file(at(rel_path)).value().head));
    }

    scanner::testing::MusicLibrary music;
};

TEST_F(TagEdits, ResultsInRequestOrderWithPerTrackErrors) {
    const auto flac = track("A/1.flac", {{"TITLE", "One"}});
    formats::testing::make_wav(at("A/2.wav"), {});
    const auto gone = track("A/3.flac", {{"TITLE", "Three"}});
    music.scan();
    const auto wav = music.track_id("A/2.wav");
    fs::remove(at("A/3.flac"));
    music.scan();

    const auto result = edit({flac, 999, wav, gone}, {.title = "Uno"});
    EXPECT_FALSE(result.dryRun);
    ASSERT_EQ(result.results.size(), 4u);
    const struct {
        std::int64_t id;
        TagStatus status;
        const char* title;
        std::optional<std::string> message;
    } expected[] = {
        {flac, TagStatus::changed, "One", std::nullopt},
        {999, TagStatus::error, "", "track not found"},
        {wav, TagStatus::error, "", "tag editing supports FLAC only for now (this file is WAV)"},
        {gone, TagStatus::error, "", "the file is unavailable (folder offline or file missing)"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& r = result.results[i];
        EXPECT_EQ(r.trackId, expected[i].id) << i;
        EXPECT_EQ(r.status, expected[i].status) << i;
        EXPECT_EQ(r.title, expected[i].title) << i;
        EXPECT_EQ(r.message, expected[i].message) << i;
    }
    ASSERT_EQ(result.results[0].changes.size(), 1u);
    EXPECT_EQ(result.results[0].changes[0].field, "title");
    EXPECT_EQ(result.results[0].changes[0].oldValue, "One");
    EXPECT_EQ(result.results[0].changes[0].newValue, "Uno");
}

TEST_F(TagEdits, WritesTheFileKeepsABackupAndTheCatalogueFollows) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}, {"ARTIST", "A"}, {"YEAR", "1990"}});
    const auto old_vc = formats::read_layout_from_file(at("A/1.flac")).value();
    const auto result =
        edit({id}, {.title = "Uno", .artists = std::vector<std::string>{"B", " C "}, .year = 2001});
    ASSERT_EQ(result.results[0].status, TagStatus::changed);
    EXPECT_EQ(metaflac("--export-tags-to=-", at("A/1.flac")),
              "TITLE=Uno\nARTIST=B\nARTIST=C\nDATE=2001\n");
    EXPECT_TRUE(tagwriter::testing::decodes(at("A/1.flac")));
    // Same length of title: the padding absorbs the change, and the size stays.
    EXPECT_EQ(rows("SELECT title, year FROM tracks WHERE id = " + std::to_string(id)),
              (Rows{{"Uno", "2001"}}));

    const auto backup = rows(
        "SELECT rel_path, pictures IS NULL, written_hash, length(vorbis_block)"
        " FROM tag_backups WHERE track_id = " +
        std::to_string(id));
    ASSERT_EQ(backup.size(), 1u);
    EXPECT_EQ(backup[0][0], "A/1.flac");
    EXPECT_EQ(backup[0][1], "1");
    EXPECT_EQ(backup[0][2], head_hash("A/1.flac"));
    // The stored comment body is the one the file had, byte for byte.
    const auto blocks = tagwriter::parse_blocks(old_vc.head, *old_vc.metadata_end).value();
    const auto old_body = std::find_if(blocks.begin(), blocks.end(), [](const auto& b) {
                              return b.kind == tagwriter::kVorbisComment;
                          })->body;
    EXPECT_EQ(rows("SELECT lower(hex(vorbis_block)) FROM tag_backups"),
              (Rows{{text::to_hex(old_body)}}));
    formats::testing::write_file(music.catalogue.folder.path() / "head.bin",
                                 formats::read_layout_from_file(at("A/1.flac")).value().head);
    EXPECT_EQ(formats::testing::run(
                  "b3sum --no-names " +
                  formats::testing::quote((music.catalogue.folder.path() / "head.bin").string())),
              backup[0][2] + "\n");
}

TEST_F(TagEdits, TheRescanReadsAWrittenFileWhoseSizeAndTimeDidNotChange) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    const auto stored = rows("SELECT size, mtime FROM tracks WHERE id = " + std::to_string(id));
    // A rescan that fails leaves the write standing and the row marked for the next scan.
    music.catalogue.write.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF title ON tracks BEGIN"
        " SELECT RAISE(ABORT, 'refused'); END");
    const auto result = edit({id}, {.title = "Uno"});
    ASSERT_EQ(result.results.size(), 1u);
    EXPECT_EQ(result.results[0].status, TagStatus::changed);
    EXPECT_EQ(metaflac("--export-tags-to=-", at("A/1.flac")), "TITLE=Uno\n");
    EXPECT_EQ(rows("SELECT title, mtime FROM tracks WHERE id = " + std::to_string(id)),
              (Rows{{"One", "-1"}}));

    // Same size, and the very second the row had: the next quick scan reads it all the same.
    music.catalogue.write.exec("DROP TRIGGER refuse");
    EXPECT_EQ(std::to_string(fs::file_size(at("A/1.flac"))), stored[0][0]);
    scanner::testing::set_mtime(at("A/1.flac"), std::stoll(stored[0][1]));
    music.scan();
    EXPECT_EQ(rows("SELECT title, mtime FROM tracks WHERE id = " + std::to_string(id)),
              (Rows{{"Uno", stored[0][1]}}));
}

TEST_F(TagEdits, DryRunListsTheChangesAndWritesNothing) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    const auto tagged = track("A/2.flac", {{"TITLE", "Two"}});
    formats::testing::write_file(
        at("A/2.flac"), tagwriter::testing::cat(tagwriter::testing::id3_tag(50),
                                                formats::testing::read_file(at("A/2.flac"))));
    music.scan(true);
    const auto before = formats::testing::read_file(at("A/1.flac"));
    const auto result = edit({id, tagged}, {.album = "New"}, kKeep, true);
    EXPECT_TRUE(result.dryRun);
    EXPECT_EQ(result.results[0].status, TagStatus::changed);
    ASSERT_EQ(result.results[0].changes.size(), 1u);
    EXPECT_EQ(result.results[1].status, TagStatus::error);
    EXPECT_EQ(result.results[1].message,
              "this file needs repair before its tags can be edited (it starts with an ID3 tag)");
    EXPECT_EQ(result.results[1].changes.size(), 1u);
    EXPECT_EQ(formats::testing::read_file(at("A/1.flac")), before);
    EXPECT_EQ(query_integer(library(), "SELECT count(*) FROM tag_backups"), 0);
}

// The scan found the folder read-only: edits are refused, dry run or not, until it is mounted
// writable again, which the next edit notices without waiting for a scan.
TEST_F(TagEdits, AReadOnlyFolderIsRefusedUntilItIsRemountedWritable) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    catalogue::testing::PrivateMounts mounts;
    if (!mounts.available()) GTEST_SKIP() << mounts.why_not();
    mounts.read_only(music.music);
    music.scan();
    const auto before = formats::testing::read_file(at("A/1.flac"));
    for (bool dry : {true, false}) {
        const auto refused = edit({id}, {.album = "New"}, kKeep, dry);
        EXPECT_EQ(refused.results[0].message,
                  "the music folder is read-only; mount it writable to edit tags");
    }
    EXPECT_EQ(formats::testing::read_file(at("A/1.flac")), before);

    mounts.writable(music.music);
    const auto written = edit({id}, {.album = "New"});
    EXPECT_EQ(written.results[0].status, TagStatus::changed)
        << written.results[0].message.value_or("");
    EXPECT_EQ(metaflac("--show-tag=ALBUM", at("A/1.flac")), "ALBUM=New\n");
}

TEST_F(TagEdits, UnchangedValuesOnlyMissingAndTheSameTrackTwice) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}, {"TRACKNUMBER", "3"}});
    EXPECT_EQ(edit({id}, {.title = " One ", .trackNo = 3}).results[0].status, TagStatus::unchanged);

    const std::pair<std::int64_t, TagEdit> fill[] = {{id, {.title = "Other", .year = 2001}}};
    auto filled = edit_tags_each_missing(library(), fill, kKeep, false, true);
    ASSERT_TRUE(filled);
    ASSERT_EQ(filled->results[0].changes.size(), 1u);
    EXPECT_EQ(filled->results[0].changes[0].field, "year");
    EXPECT_EQ(metaflac("--export-tags-to=-", at("A/1.flac")),
              "TITLE=One\nTRACKNUMBER=3\nDATE=2001\n");

    const auto twice = edit({id, id}, {.album = "Album"});
    EXPECT_EQ(twice.results[0].status, TagStatus::changed);
    EXPECT_EQ(twice.results[1].status, TagStatus::unchanged);
    EXPECT_EQ(query_integer(library(), "SELECT count(*) FROM tag_backups"), 2);
}

TEST_F(TagEdits, CoverChangesAreDescribedAndUndone) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    const auto remove = tagwriter::CoverRequest::from(std::nullopt, true);
    EXPECT_EQ(edit({id}, {}, remove).results[0].status, TagStatus::unchanged);

    const auto jpeg = music.catalogue.folder.path() / "cover.jpg";
    formats::testing::make_image(jpeg, 600, 600);
    const auto picture = formats::testing::read_file(jpeg);
    const auto set = tagwriter::CoverRequest::from(text::base64_encode(picture), false);
    const auto description = tagwriter::describe_cover("image/jpeg", 600, 600, picture.size());
    const auto added = edit({id}, {}, set);
    ASSERT_EQ(added.results[0].changes.size(), 1u);
    EXPECT_EQ(added.results[0].changes[0].field, "cover");
    EXPECT_EQ(added.results[0].changes[0].oldValue, std::nullopt);
    EXPECT_EQ(added.results[0].changes[0].newValue, description);
    EXPECT_EQ(edit({id}, {}, set).results[0].status, TagStatus::unchanged);

    const auto with_cover = formats::testing::read_file(at("A/1.flac"));
    const auto removed = edit({id}, {}, remove);
    ASSERT_EQ(removed.results[0].changes.size(), 1u);
    EXPECT_EQ(removed.results[0].changes[0].oldValue, description);
    EXPECT_EQ(removed.results[0].changes[0].newValue, std::nullopt);
    EXPECT_EQ(rows("SELECT length(pictures) > 0 FROM tag_backups ORDER BY id DESC LIMIT 1"),
              (Rows{{"1"}}));
    ASSERT_TRUE(undo_tag_edit(library(), id));
    EXPECT_EQ(formats::testing::read_file(at("A/1.flac")), with_cover);

    const auto bad =
        edit({id}, {.title = "X"}, tagwriter::CoverRequest::from("not base64!", false));
    EXPECT_EQ(bad.results[0].status, TagStatus::error);
    EXPECT_EQ(bad.results[0].message, "the cover image is not valid base64");
    EXPECT_TRUE(bad.results[0].changes.empty());
}

TEST_F(TagEdits, UndoWalksBackThroughTheBackups) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    const auto original = formats::testing::read_file(at("A/1.flac"));
    EXPECT_EQ(tagwriter::testing::refusal(undo_tag_edit(library(), id)),
              "there is no earlier tag edit to undo");
    EXPECT_EQ(tagwriter::testing::refusal(undo_tag_edit(library(), 999)), "track not found");

    edit({id}, {.title = "Two"});
    const auto second = formats::testing::read_file(at("A/1.flac"));
    edit({id}, {.title = "Three"});
    ASSERT_TRUE(undo_tag_edit(library(), id));
    EXPECT_EQ(formats::testing::read_file(at("A/1.flac")), second);
    EXPECT_EQ(rows("SELECT title FROM tracks"), (Rows{{"Two"}}));
    ASSERT_TRUE(undo_tag_edit(library(), id));
    formats::testing::write_file(music.catalogue.folder.path() / "original.flac", original);
    formats::testing::run(
        "cmp " + formats::testing::quote(at("A/1.flac").string()) + " " +
        formats::testing::quote((music.catalogue.folder.path() / "original.flac").string()));
    EXPECT_EQ(rows("SELECT title FROM tracks"), (Rows{{"One"}}));
    EXPECT_EQ(tagwriter::testing::refusal(undo_tag_edit(library(), id)),
              "there is no earlier tag edit to undo");

    // Another program changed the tags since: the undo refuses and keeps its backup.
    edit({id}, {.title = "Four"});
    formats::testing::run("metaflac --set-tag=GENRE=x " +
                          formats::testing::quote(at("A/1.flac").string()));
    EXPECT_EQ(tagwriter::testing::refusal(undo_tag_edit(library(), id)),
              "cannot undo: file metadata changed since this edit (or backup predates conflict "
              "checks)");
    EXPECT_EQ(query_integer(library(), "SELECT count(*) FROM tag_backups"), 1);
}

// Another tagger rewrote the file (here without its padding, so size and audio offset moved)
// and no scan has read it since: edits, undos and repairs work from the file as it now is.
TEST_F(TagEdits, AFileRewrittenByAnotherToolIsPlannedFromItsPresentLayout) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    const auto rewrite = [&](const std::string& options) {
        const auto before = fs::file_size(at("A/1.flac"));
        formats::testing::run("metaflac " + options + " --dont-use-padding " +
                              formats::testing::quote(at("A/1.flac").string()));
        EXPECT_LT(fs::file_size(at("A/1.flac")), before) << options;
    };
    rewrite("--remove --block-type=PADDING");
    const auto edited = edit({id}, {.title = "Two"});
    ASSERT_EQ(edited.results[0].status, TagStatus::changed)
        << edited.results[0].message.value_or("");
    formats::testing::run("flac -t -s -w " + formats::testing::quote(at("A/1.flac").string()));
    EXPECT_EQ(metaflac("--show-tag=TITLE", at("A/1.flac")), "TITLE=Two\n");

    rewrite("--remove-tag=TITLE");
    EXPECT_EQ(tagwriter::testing::refusal(undo_tag_edit(library(), id)),
              "cannot undo: file metadata changed since this edit (or backup predates conflict "
              "checks)");
    EXPECT_EQ(query_integer(library(), "SELECT count(*) FROM tag_backups"), 1);
}

// A catalogued file swapped for a link (or a pipe) is neither edited, restored nor repaired, and
// the file the link leads to keeps every byte.
TEST_F(TagEdits, AFileThatIsNoLongerTheCataloguedOneIsNotRewritten) {
    const auto outside = music.catalogue.folder.path() / "outside";
    fs::create_directories(outside);
    // A link to a FLAC file is as good as the file itself, as it is for the scan that follows
    // links: whatever is not a regular file carrying the format's signature is refused.
    formats::testing::write_file(outside / "secret.txt", Bytes(5000, 's'));

    struct Case {
        std::string name;
        std::function<void(const fs::path&)> swap;
        fs::path target;  // the file that must stay as it is; empty when none
    };
    const auto link_to = [](const fs::path& target) {
        return [target](const fs::path& at) {
            fs::remove(at);
            fs::create_symlink(target, at);
        };
    };
    const std::vector<Case> cases = {
        {"link to a text file", link_to(outside / "secret.txt"), outside / "secret.txt"},
        {"named pipe",
         [](const fs::path& at) {
             fs::remove(at);
             ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
         },
         {}},
    };
    const std::string refused(catalogue::kFileChangedText);
    int n = 0;
    for (const auto& [name, swap, target] : cases) {
        const std::string rel_path = "S/" + std::to_string(++n) + ".flac";
        const auto id = track(rel_path, {{"TITLE", "One"}});
        ASSERT_EQ(edit({id}, {.title = "Two"}).results[0].status, TagStatus::changed) << name;
        swap(at(rel_path));
        const auto before = target.empty() ? Bytes{} : formats::testing::read_file(target);

        const auto edited = edit({id}, {.title = "Three"});
        EXPECT_EQ(edited.results[0].status, TagStatus::error) << name;
        EXPECT_EQ(edited.results[0].message, refused) << name;
        EXPECT_EQ(tagwriter::testing::refusal(undo_tag_edit(library(), id)), refused) << name;
        const std::int64_t ids[] = {id};
        const auto repaired = repair_id3(library(), ids, false);
        ASSERT_TRUE(repaired) << name;
        EXPECT_EQ(repaired->results[0].message, refused) << name;
        if (!target.empty()) {
            EXPECT_EQ(formats::testing::read_file(target), before) << name;
        }
        EXPECT_EQ(query_integer(library(), "SELECT count(*) FROM tag_backups WHERE track_id = " +
                                               std::to_string(id)),
                  1)
            << name;
    }
}

// The backup row an edit leaves when it dies after saving the row and before its rename: it holds
// the very head the file still has. It takes nothing back, and it must not block the history
// behind it.
TEST_F(TagEdits, ARowLeftByAnEditThatNeverReachedTheFileIsRemovedAndTheEditBeforeItUndone) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    std::vector<Bytes> states{formats::testing::read_file(at("A/1.flac"))};
    edit({id}, {.title = "Two"});
    states.push_back(formats::testing::read_file(at("A/1.flac")));

    const auto left_over = [&] {
        const auto layout = formats::read_layout_from_file(at("A/1.flac")).value();
        const auto blocks = parse_blocks(layout.head, *layout.metadata_end).value();
        const auto comment = std::ranges::find(blocks, kVorbisComment, &Block::kind);
        ASSERT_NE(comment, blocks.end());
        ASSERT_TRUE(catalogue::save_tag_backup(library(), id, "A/1.flac", comment->body,
                                               std::nullopt, std::string(64, 'f')));
    };
    // Before a new edit: the edit removes it, and its undo reaches the one before.
    left_over();
    edit({id}, {.title = "Three"});
    states.push_back(formats::testing::read_file(at("A/1.flac")));
    EXPECT_EQ(query_integer(library(), "SELECT count(*) FROM tag_backups"), 2);
    // Before an undo: the undo removes it and takes back the newest edit the file carries.
    left_over();
    undo_down_to_the_first(id, states);
    EXPECT_EQ(query_integer(library(), "SELECT count(*) FROM tag_backups"), 0);
    EXPECT_EQ(rows("SELECT title FROM tracks"), (Rows{{"One"}}));
}

// An undo whose used row the catalogue refuses to delete has taken its edit back all the same,
// and its row says so on the disk: the next undo, in another process (as after a restart), takes
// back the edit before it.
TEST_F(TagEdits, AnUndoWhoseRowStaysIsFollowedByTheUndoOfTheEditBefore) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    std::vector<Bytes> states{formats::testing::read_file(at("A/1.flac"))};
    for (const char* title : {"Two", "Three"}) {
        edit({id}, {.title = title});
        states.push_back(formats::testing::read_file(at("A/1.flac")));
    }
    music.catalogue.write.exec(
        "CREATE TRIGGER keep BEFORE DELETE ON tag_backups BEGIN SELECT RAISE(ABORT, 'refused');"
        " END");
    const auto outcome = tagwriter::testing::run_helper(
        {"undo", (music.catalogue.folder.path() / "data").string(), std::to_string(id)});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    states.pop_back();
    EXPECT_EQ(formats::testing::read_file(at("A/1.flac")), states.back());
    EXPECT_EQ(rows("SELECT count(*), max(undo_begun) FROM tag_backups"), (Rows{{"2", "1"}}));

    // While the row cannot go, the next undo refuses and changes nothing.
    EXPECT_EQ(tagwriter::testing::refusal(undo_tag_edit(library(), id)), "refused");
    EXPECT_EQ(formats::testing::read_file(at("A/1.flac")), states.back());
    music.catalogue.write.exec("DROP TRIGGER keep");
    undo_down_to_the_first(id, states);
}

// The undo's start is recorded on its row before the file is replaced; an undo that cannot
// record it changes nothing.
TEST_F(TagEdits, AnUndoThatCannotRecordItsStartChangesNothing) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    edit({id}, {.title = "Two"});
    const auto edited = formats::testing::read_file(at("A/1.flac"));
    music.catalogue.write.exec(
        "CREATE TRIGGER unmarked BEFORE UPDATE OF undo_begun ON tag_backups BEGIN"
        " SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(tagwriter::testing::refusal(undo_tag_edit(library(), id)), "refused");
    EXPECT_EQ(formats::testing::read_file(at("A/1.flac")), edited);
    EXPECT_EQ(rows("SELECT count(*), max(undo_begun) FROM tag_backups"), (Rows{{"1", "0"}}));
    EXPECT_EQ(tagwriter::testing::temp_files(at("A")), std::vector<std::string>{});

    music.catalogue.write.exec("DROP TRIGGER unmarked");
    ASSERT_TRUE(undo_tag_edit(library(), id));
    EXPECT_EQ(metaflac("--show-tag=TITLE", at("A/1.flac")), "TITLE=One\n");
}

// libFLAC reads at most 100,000 comments in a file, and refuses the metadata of one with more
// (`flac -t` and every player built on it): an edit that would write more is refused before
// anything is written, in a dry run too. One that reaches the limit exactly is written and plays.
TEST_F(TagEdits, AnEditBeyondTheCommentsLibFlacReadsIsRefused) {
    // A file with `notes` comments of a key the catalogue does not read, and a title (written
    // by the writer itself: metaflac takes seconds for so many).
    const auto with_notes = [&](const std::string& rel_path, int notes) {
        write_flac(at(rel_path), {{"TITLE", "One"}});
        FieldChange change{"NOTE", {}, {}};
        for (int i = 0; i < notes; ++i)
            change.values.push_back(std::to_string(i));
        EXPECT_TRUE(write_metadata_guarded(at(rel_path), {&change, 1}, CoverEdit{CoverEdit::Keep{}},
                                           std::nullopt, {}));
        music.scan();
        return music.track_id(rel_path);
    };
    const std::vector<std::string> many(100001, "A");
    const struct {
        std::string rel_path;
        int notes;
        std::vector<std::string> artists;
        std::optional<std::string> refusal;
    } cases[] = {
        {"A/at-the-limit.flac", 99998, {"A"}, std::nullopt},
        {"A/one-over.flac",
         99999,
         {"A"},
         "the tags have too many values for a FLAC file (100001 comments; players read at most "
         "100000)"},
        {"A/many-artists.flac", 0, many,
         "the tags have too many values for a FLAC file (100002 comments; players read at most "
         "100000)"},
    };
    for (const auto& c : cases) {
        const auto id = with_notes(c.rel_path, c.notes);
        const auto before = formats::testing::read_file(at(c.rel_path));
        for (const bool dry : {true, false}) {
            const auto result = edit({id}, {.artists = c.artists}, kKeep, dry);
            ASSERT_EQ(result.results.size(), 1u);
            const auto& r = result.results[0];
            EXPECT_EQ(r.status, c.refusal ? TagStatus::error : TagStatus::changed)
                << c.rel_path << " dry " << dry;
            EXPECT_EQ(r.message, c.refusal) << c.rel_path << " dry " << dry;
            ASSERT_EQ(r.changes.size(), 1u) << c.rel_path;
            EXPECT_EQ(r.changes[0].field, "artists");
        }
        if (c.refusal) {
            EXPECT_TRUE(formats::testing::read_file(at(c.rel_path)) == before) << c.rel_path;
        } else {
            EXPECT_EQ(metaflac("--show-tag=ARTIST", at(c.rel_path)), "ARTIST=A\n");
        }
        EXPECT_TRUE(tagwriter::testing::decodes(at(c.rel_path))) << c.rel_path;
        EXPECT_EQ(query_integer(library(), "SELECT count(*) FROM tag_backups WHERE track_id = " +
                                               std::to_string(id)),
                  c.refusal ? 0 : 1)
            << c.rel_path;
    }
    EXPECT_EQ(tagwriter::testing::temp_files(at("A")), std::vector<std::string>{});
}

TEST_F(TagEdits, KeepsTheTwentyNewestBackups) {
    const auto id = track("A/1.flac", {{"TITLE", "t"}});
    for (int i = 1; i <= 21; ++i)
        edit({id}, {.trackNo = i});
    EXPECT_EQ(rows("SELECT count(*), min(id), max(id) FROM tag_backups"),
              (Rows{{"20", "2", "21"}}));
}

TEST_F(TagEdits, UpdateTrackLayoutStoresTheReadLayout) {
    const auto id = track("A/1.flac", {{"TITLE", "t"}});
    const std::vector<std::uint8_t> info(34, 9);
    ASSERT_TRUE(library().update_track_layout(id, 10, 20, 30, info));
    std::string hex;
    for (int i = 0; i < 34; ++i)
        hex += "09";
    EXPECT_EQ(rows("SELECT size, mtime, audio_offset, hex(stream_info) FROM tracks"),
              (Rows{{"10", "20", "30", hex}}));
}

}  // namespace
}  // namespace quillet::tagwriter
