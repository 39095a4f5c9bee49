/*
 * Runs the strip and the restore on real files and compares the results byte for byte. Every test
 * starts from a newly written FLAC without an ID3 tag, whose bytes are kept in clean_, and makes
 * its inputs by putting a generated tag in front of them. A strip must therefore give clean_ back,
 * and a refusal must leave the input as it was. The overloads that take a path are called, so
 * opening the file is covered too.
 */
#include <gtest/gtest.h>

#include "core/hash/blake3.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/tagwriter/id3_strip.hpp"
#include "server/tagwriter/write_fixture.hpp"

namespace quillet::tagwriter {
namespace {

using namespace testing;
using formats::testing::quote;
using formats::testing::read_file;
using formats::testing::run;
using formats::testing::write_file;

class Id3Strip : public ::testing::Test {
  protected:
    void SetUp() override {
        scanner::testing::write_flac(flac_, {{"TITLE", "t"}});
        clean_ = read_file(flac_);
    }
    fs::path at(const std::string& name) { return dir_.path() / name; }

    // Must stay declared before flac_: members are initialised in order of declaration, and at()
    // needs the folder's path.
    formats::testing::TempDir dir_;
    fs::path flac_ = at("a.flac");
    Bytes clean_;
};

TEST_F(Id3Strip, FindsAndMeasuresTheTag) {
    // One byte fewer than an ID3v2 header.
    write_file(at("short"), Bytes(9, 'I'));
    write_file(at("id3.flac"), cat(id3_tag(20), clean_));
    EXPECT_FALSE(tagwriter::has_id3(flac_));
    EXPECT_FALSE(tagwriter::has_id3(at("short")));
    EXPECT_FALSE(tagwriter::has_id3(at("missing")));
    EXPECT_TRUE(tagwriter::has_id3(at("id3.flac")));

    // Size bytes 00 00 02 01 make 257; the footer flag adds ten.
    Bytes tag = id3_tag(257);
    // Checks the generated tag first, so that the lengths expected below rest on a known size
    // field: 2 * 128 + 1 = 257.
    EXPECT_EQ((Bytes(tag.begin() + 6, tag.begin() + 10)), (Bytes{0, 0, 2, 1}));
    write_file(at("plain.flac"), cat(tag, clean_));
    auto plain = strip_id3(at("plain.flac"), {});
    ASSERT_TRUE(plain);
    // Ten bytes of header and 257 of content.
    EXPECT_EQ(plain->prefix.size(), 267u);
    tag[5] = 0x10;
    // The footer repeats the header under the mark "3DI" and is not counted in the size field,
    // which still says 257. The whole tag is now 10 + 257 + 10 = 277 bytes.
    tag.insert(tag.end(), {'3', 'D', 'I', 3, 0, 0x10, 0, 0, 2, 1});
    write_file(at("footer.flac"), cat(tag, clean_));
    auto footer = strip_id3(at("footer.flac"), {});
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->prefix.size(), 277u);
    // A footer left behind would stand in front of the stream and break this comparison.
    EXPECT_EQ(read_file(at("footer.flac")), clean_);
}

TEST_F(Id3Strip, RefusalsLeaveTheFileAlone) {
    Bytes truncated = id3_tag(500);
    // The header still announces 500 bytes, 510 with itself, while the file ends after 200.
    truncated.resize(200);
    // Each case is stopped by a different check in strip_id3. With two tags, the first is 40 bytes
    // long and at offset 40 the next "ID3" stands where "fLaC" must be.
    const struct {
        const char* name;
        Bytes content;
        const char* reason;
    } cases[] = {
        {"no tag", clean_, "the file has no ID3 tag"},
        {"nine bytes", Bytes(9, 'I'), "file too short"},
        {"ends inside the tag", truncated, "truncated ID3 tag"},
        {"two tags", cat(id3_tag(30), cat(id3_tag(30), clean_)),
         "no fLaC marker after the ID3 tag"},
    };
    for (const auto& c : cases) {
        const auto file = at("case.flac");
        write_file(file, c.content);
        auto stripped = strip_id3(file, {});
        // An assertion and not an expectation, because error() may be read only when the strip
        // failed.
        ASSERT_FALSE(stripped) << c.name;
        EXPECT_EQ(
            stripped.error().message(),
            "this file needs repair before its tags can be edited (" + std::string(c.reason) + ")")
            << c.name;
        EXPECT_EQ(read_file(file), c.content) << c.name;
    }
}

TEST_F(Id3Strip, StripAndRestoreGiveTheExactFilesBack) {
    const Bytes tagged = cat(id3_tag(300), clean_);
    write_file(flac_, tagged);
    Bytes hook_prefix;
    std::string hook_hash;
    auto stripped = strip_id3(
        flac_,
        [&](const Bytes& prefix, const std::string& hash) -> std::expected<void, WriteError> {
            hook_prefix = prefix;
            hook_hash = hash;
            // The music file is untouched while the backup is saved.
            EXPECT_EQ(read_file(flac_), tagged);
            return {};
        });
    ASSERT_TRUE(stripped) << stripped.error().message();
    EXPECT_EQ(read_file(flac_), clean_);
    // The hook gets the tag whole, its ten-byte header included: 310 bytes here.
    EXPECT_EQ(hook_prefix, id3_tag(300));
    EXPECT_EQ(stripped->written_hash, hook_hash);
    // b3sum computes the digest independently from the file on disk. It ends its output with a
    // newline, hence the one added here.
    EXPECT_EQ(run("b3sum --no-names " + quote(flac_.string())), hook_hash + "\n");
    EXPECT_TRUE(decodes(flac_));

    write_file(at("tagged.flac"), tagged);
    // Uses only what the strip returned, as an undo would from its backup.
    ASSERT_TRUE(restore_id3(flac_, stripped->prefix, stripped->written_hash));
    run("cmp " + quote(flac_.string()) + " " + quote(at("tagged.flac").string()));
}

TEST_F(Id3Strip, RestoreRefusesAChangedFileAndHookFailuresStopTheStrip) {
    const Bytes tagged = cat(id3_tag(40), clean_);
    write_file(flac_, tagged);
    auto refused =
        strip_id3(flac_, [](const Bytes&, const std::string&) -> std::expected<void, WriteError> {
            // Stands for a backup that cannot be saved. The strip must hand this very error on and
            // leave the tag in the file.
            return std::unexpected(WriteError{WriteError::Backup{"database is locked"}});
        });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "cannot save undo backup: database is locked");
    EXPECT_EQ(read_file(flac_), tagged);

    // Works on the same file after the refused attempt, this time without a hook.
    auto stripped = strip_id3(flac_, {});
    ASSERT_TRUE(stripped);
    Bytes changed = read_file(flac_);
    // Flips one bit of the last byte. The file's size stays the same, so the difference shows only
    // in the hash of the content.
    changed.back() ^= 1;
    write_file(flac_, changed);
    auto restored = restore_id3(flac_, stripped->prefix, stripped->written_hash);
    ASSERT_FALSE(restored);
    EXPECT_TRUE(restored.error().is<WriteError::Changed>());
    EXPECT_EQ(read_file(flac_), changed);
    // Neither the refused rewrite nor the finished one may leave a temporary file in the folder.
    EXPECT_EQ(temp_files(dir_.path()), std::vector<std::string>{});
}

TEST_F(Id3Strip, ReadOnlyFolderForAnUnprivilegedUser) {
    // Permission bits do not hold root back, so the refusal can be seen only as another user.
    if (!can_drop_privileges()) GTEST_SKIP() << "needs root to run the strip as the user nobody";
    write_file(flac_, cat(id3_tag(40), clean_));
    fs::permissions(dir_.path(), fs::perms(0755));
    // The file itself is writable for everyone and only the folder is not. The refusal must come
    // from the folder, where the new file would have to be created.
    fs::permissions(flac_, fs::perms(0666));
    // A folder further up may still shut this user out, and the strip would then fail for another
    // reason than the one tested.
    if (!nobody_can_read(flac_)) GTEST_SKIP() << "the test folder is out of reach of nobody";
    const auto outcome = run_helper({"strip", flac_.string()}, true);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "the music folder is read-only; mount it writable to edit tags");
    EXPECT_TRUE(tagwriter::has_id3(flac_));
}

}  // namespace
}  // namespace quillet::tagwriter
