/*
 * Edits the tags and front covers of a FLAC file by rebuilding its metadata head and leaving the
 * audio to be carried over. Writes and restores both go through rewrite_head, which reads the
 * layout, compares the head hash, splits the head, runs an edit on the blocks, encodes them and
 * hands the new head to replace_guarded. The edit functions work on block lists alone, so
 * check_write can run the same steps without touching a file. What an edit displaces travels back
 * in Written, which is also what a later restore takes as input.
 */
#include "server/tagwriter/metadata_write.hpp"

#include <algorithm>

#include "core/hash/blake3.hpp"
#include "formats/flac_layout.hpp"
#include "lib/flac/stream_check.hpp"

namespace quillet::tagwriter {

namespace {

std::unexpected<WriteError> needs_repair(std::string reason) {
    return std::unexpected(WriteError{WriteError::NeedsRepair{std::move(reason)}});
}

// Index of the first VORBIS_COMMENT block.
std::optional<std::size_t> comment_index(const std::vector<Block>& blocks) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].kind == kVorbisComment) return i;
    }
    return std::nullopt;
}

// Removes the front covers from the list and returns their bodies in file order. Pictures of other
// types stay where they are.
std::vector<Bytes> take_front_covers(std::vector<Block>& blocks) {
    std::vector<Bytes> taken;
    std::erase_if(blocks, [&](Block& block) {
        if (!is_front_cover(block)) return false;
        taken.push_back(std::move(block.body));
        return true;
    });
    return taken;
}

// An index past the end is clamped and appends. Callers rely on this, because they may work out an
// index before front covers are removed and the list gets shorter.
void insert_at(std::vector<Block>& blocks, std::size_t index, Block block) {
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(std::min(index, blocks.size())),
                  std::move(block));
}

// The blocks of a head that a rewrite may take apart and join again.
std::expected<std::vector<Block>, WriteError> split_for_rewrite(const formats::FlacLayout& layout) {
    // Tested first, so a file with an ID3 tag gets this reason even when its blocks are damaged
    // too.
    if (layout.id3_len != 0) return needs_repair("it starts with an ID3 tag");
    if (!layout.is_clean()) return needs_repair("its metadata blocks are damaged");
    // metadata_end is dereferenced only after is_clean has passed.
    auto blocks = parse_blocks(layout.head, *layout.metadata_end);
    if (!blocks) return needs_repair(blocks.error());
    return std::move(*blocks);
}

using EditBlocks = std::function<std::expected<Written, WriteError>(std::vector<Block>&)>;

// libFLAC must take the new file as it took the old one. A file it refused before the rewrite
// (a foreign block it finds malformed, which the rewrite keeps as it was) may still have its tags
// edited: the rewrite does not make it worse.
std::expected<void, WriteError> plays_as_before(const OpenTarget& target,
                                                const std::filesystem::path& copy) {
    auto checked = flac::check_stream(copy);
    // The old file is checked only when the copy was refused, so a good write costs one check.
    // Both refused counts as no change for the worse.
    if (checked || !flac::check_stream(target.path)) return {};
    return std::unexpected(WriteError{WriteError::Unplayable{std::move(checked.error())}});
}

// The guarded replace of a FLAC file's metadata head; `edit` changes the split blocks.
std::expected<Written, WriteError> rewrite_head(
    const OpenTarget& target, const std::optional<std::string>& expected_head_hash,
    const EditBlocks& edit, const CopyCheck& check, const MetadataCommitHook& commit_hook,
    const StepObserver& observer) {
    // Reads through the open handle, not the path, so the head comes from the file that the caller
    // opened.
    auto layout = formats::read_layout_from_handle(target.file);
    if (!layout) {
        // A format error means the file itself needs repair; a failure to read it is reported as
        // Io, with code 0 and the reader's text.
        if (const auto* error = std::get_if<formats::FlacError>(&layout.error().error)) {
            return needs_repair(formats::to_string(*error));
        }
        return std::unexpected(WriteError{WriteError::Io{{0, layout.error().message()}}});
    }
    // Compared before any edit, so a head that is not the one planned on is refused with nothing
    // written.
    if (expected_head_hash && hash::hex(hash::hash(layout->head)) != *expected_head_hash) {
        return std::unexpected(WriteError{WriteError::Changed{}});
    }
    auto blocks = split_for_rewrite(*layout);
    if (!blocks) return std::unexpected(blocks.error());

    // The edit changes the blocks in place and returns what it took out of them; both results are
    // needed below.
    auto written = edit(*blocks);
    if (!written) return std::unexpected(written.error());
    auto head = encode_blocks(*blocks);
    if (!head) return std::unexpected(head.error());
    // Hashed before the replace, because the commit hook receives this digest and a later restore
    // can demand it as the expected head.
    const std::string head_hash = hash::hex(hash::hash(*head));

    // The new head stands in for everything before audio_offset. The callback passes the displaced
    // data to the commit hook and returns its error, if any; an empty hook counts as success.
    auto replaced = replace_guarded(
        target, *head, layout->audio_offset, false, check,
        [&](const std::string&) -> std::expected<void, WriteError> {
            return commit_hook ? commit_hook(*written, head_hash)
                               : std::expected<void, WriteError>{};
        },
        observer);
    if (!replaced) return std::unexpected(replaced.error());
    return std::move(*written);
}

}  // namespace

// Applies the tag changes first and the cover change second. On an error the blocks may already be
// partly changed, so the caller must drop them.
std::expected<Written, WriteError> edit_for_write(std::vector<Block>& blocks,
                                                  std::span<const FieldChange> changes,
                                                  const CoverEdit& cover) {
    Written written;
    Comments comments;
    const auto index = comment_index(blocks);
    if (index) {
        // Copied before the edit, as the block's body is overwritten further down.
        written.comment_body = blocks[*index].body;
        auto parsed = Comments::parse(blocks[*index].body);
        if (!parsed) return std::unexpected(parsed.error());
        comments = std::move(*parsed);
    } else {
        // A file that has a comment block keeps its own vendor text; this one is for a new block.
        comments.vendor = {'Q', 'u', 'i', 'l', 'l', 'e', 't'};
    }
    comments.apply(changes);
    if (!cover.keeps()) {
        // A picture kept inside the comments would outlive a cover change.
        std::erase_if(comments.entries, [](const Bytes& entry) {
            return Comments::key_of(entry) == "METADATA_BLOCK_PICTURE";
        });
    }
    // Counts the result, kept entries included, so a file already over the limit can pass once
    // enough entries are deleted.
    if (comments.entries.size() > kMaxComments) {
        return std::unexpected(WriteError{WriteError::TooManyComments{comments.entries.size()}});
    }
    // With no comment block, the new one goes to index 1, right after STREAMINFO, and the cover
    // follows it at 2.
    std::size_t insert_point = 2;
    if (index) {
        blocks[*index].body = comments.encode();
        insert_point = *index + 1;
    } else {
        insert_at(blocks, 1, Block{kVorbisComment, comments.encode()});
    }
    // Runs after insert_point is fixed, so a front cover that stood before the comments shifts the
    // new one back. With kinds 0, 6, 4, 1 the point is 3; removal leaves 0, 4, 1 and the new cover
    // lands at the end.
    if (!cover.keeps()) written.pictures = take_front_covers(blocks);
    if (const auto* set = std::get_if<CoverEdit::Set>(&cover.value)) {
        insert_at(blocks, insert_point,
                  Block{kPicture,
                        picture_body(set->mime, set->width, set->height, set->depth, set->data)});
    }
    return written;
}

// Puts the stored comment body in unparsed, so it returns byte for byte, and reports what it
// displaced in turn. Absent pictures leave the covers alone, while an empty list removes the front
// covers.
Written edit_for_restore(std::vector<Block>& blocks, const std::optional<Bytes>& comment_body,
                         const std::optional<std::vector<Bytes>>& pictures) {
    Written written;
    const bool has_body = comment_body && !comment_body->empty();
    // Index 0 is STREAMINFO, the place to insert after when no comment block is left.
    std::size_t anchor = 0;
    if (const auto index = comment_index(blocks)) {
        written.comment_body = blocks[*index].body;
        if (has_body) {
            blocks[*index].body = *comment_body;
            anchor = *index;
        } else {
            blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(*index));
        }
    } else if (has_body) {
        insert_at(blocks, 1, Block{kVorbisComment, *comment_body});
        anchor = 1;
    }
    if (pictures) {
        written.pictures = take_front_covers(blocks);
        // The index can exceed the anchor when the first comment block was erased and another one
        // remains. The covers then go after that one.
        if (const auto index = comment_index(blocks); index && *index > anchor) anchor = *index;
        // Counting up keeps the stored order of the pictures.
        std::size_t position = anchor + 1;
        for (const auto& picture : *pictures)
            insert_at(blocks, position++, Block{kPicture, picture});
    }
    return written;
}

// Works on its own copy of the blocks, split from the layout, and throws the result away.
std::expected<void, WriteError> check_write(const formats::FlacLayout& layout,
                                            std::span<const FieldChange> changes,
                                            const CoverEdit& cover) {
    auto blocks = split_for_rewrite(layout);
    if (!blocks) return std::unexpected(blocks.error());
    if (auto edited = edit_for_write(*blocks, changes, cover); !edited) {
        return std::unexpected(edited.error());
    }
    // The edit does not look at body sizes, so the size limit shows up only on encoding.
    if (auto head = encode_blocks(*blocks); !head) return std::unexpected(head.error());
    return {};
}

std::expected<Written, WriteError> write_metadata_guarded(
    const OpenTarget& target, std::span<const FieldChange> changes, const CoverEdit& cover,
    const std::optional<std::string>& expected_head_hash, const MetadataCommitHook& commit_hook,
    const StepObserver& observer) {
    // The lambdas hold references to this call's arguments; they are used within rewrite_head's
    // run.
    return rewrite_head(
        target, expected_head_hash,
        [&](std::vector<Block>& blocks) { return edit_for_write(blocks, changes, cover); },
        [&](const std::filesystem::path& copy) { return plays_as_before(target, copy); },
        commit_hook, observer);
}

std::expected<Written, WriteError> write_metadata_guarded(
    const std::filesystem::path& path, std::span<const FieldChange> changes, const CoverEdit& cover,
    const std::optional<std::string>& expected_head_hash, const MetadataCommitHook& commit_hook,
    const StepObserver& observer) {
    auto target = open_target(path);
    if (!target) return std::unexpected(target.error());
    return write_metadata_guarded(*target, changes, cover, expected_head_hash, commit_hook,
                                  observer);
}

std::expected<Written, WriteError> restore_checked(
    const OpenTarget& target, const std::optional<Bytes>& comment_body,
    const std::optional<std::vector<Bytes>>& pictures,
    const std::optional<std::string>& expected_head_hash, const StepObserver& observer) {
    // Passes an empty copy check and an empty hook: a restore does not ask plays_as_before, and it
    // reports its displaced data through the return value alone.
    return rewrite_head(
        target, expected_head_hash,
        [&](std::vector<Block>& blocks) -> std::expected<Written, WriteError> {
            return edit_for_restore(blocks, comment_body, pictures);
        },
        {}, {}, observer);
}

std::expected<Written, WriteError> restore_checked(
    const std::filesystem::path& path, const std::optional<Bytes>& comment_body,
    const std::optional<std::vector<Bytes>>& pictures,
    const std::optional<std::string>& expected_head_hash, const StepObserver& observer) {
    // An open failure is returned as it is, before any metadata is read.
    auto target = open_target(path);
    if (!target) return std::unexpected(target.error());
    return restore_checked(*target, comment_body, pictures, expected_head_hash, observer);
}

}  // namespace quillet::tagwriter
