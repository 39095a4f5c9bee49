#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "formats/flac_layout.hpp"
#include "server/tagwriter/comments.hpp"
#include "server/tagwriter/guarded_replace.hpp"
#include "server/tagwriter/metadata_blocks.hpp"
#include "server/tagwriter/write_error.hpp"

// Tag writes and their restores on FLAC files, through the guarded replace.
namespace quillet::tagwriter {

// The cover change of a write.
struct CoverEdit {
    struct Keep {};
    struct Remove {};  // the front covers go
    struct Set {       // the front covers go and this picture comes in
        std::string mime;
        Bytes data;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t depth = 0;
    };
    std::variant<Keep, Remove, Set> value;

    bool keeps() const { return std::holds_alternative<Keep>(value); }
};

// What a write or restore took out of the file, so that it can be put back.
struct Written {
    std::vector<Bytes> pictures;        // removed front-cover PICTURE bodies, in file order
    std::optional<Bytes> comment_body;  // the replaced VORBIS_COMMENT body; none without a block
};

// Called once the new file is verified and before it replaces the old one, with what the write
// displaced and the hex BLAKE3 digest of the new metadata head.
using MetadataCommitHook =
    std::function<std::expected<void, WriteError>(const Written&, const std::string& head_hash)>;

// Applies the tag changes and the cover change. With `expected_head_hash`, the file's current
// head must still hash to it (Changed otherwise), which ties the write to the head it was planned
// on. The new file must hold no more than kMaxComments comments, and libFLAC must read it (its
// metadata and its first frame) as it read the old one (Unplayable otherwise). On any failure the
// file is unchanged.
std::expected<Written, WriteError> write_metadata_guarded(
    const std::filesystem::path& path, std::span<const FieldChange> changes, const CoverEdit& cover,
    const std::optional<std::string>& expected_head_hash, const MetadataCommitHook& commit_hook,
    const StepObserver& observer = {});

// Puts a stored backup back: the comment body (an empty or absent one removes the comment block)
// and, when given, the front covers. The head must hash to `expected_head_hash`.
std::expected<Written, WriteError> restore_checked(
    const std::filesystem::path& path, const std::optional<Bytes>& comment_body,
    const std::optional<std::vector<Bytes>>& pictures,
    const std::optional<std::string>& expected_head_hash, const StepObserver& observer = {});

// The same two on a file opened already (open_target), for callers that checked what they
// opened: the rewrite reads and replaces exactly that file.
std::expected<Written, WriteError> write_metadata_guarded(
    const OpenTarget& target, std::span<const FieldChange> changes, const CoverEdit& cover,
    const std::optional<std::string>& expected_head_hash, const MetadataCommitHook& commit_hook,
    const StepObserver& observer = {});
std::expected<Written, WriteError> restore_checked(
    const OpenTarget& target, const std::optional<Bytes>& comment_body,
    const std::optional<std::vector<Bytes>>& pictures,
    const std::optional<std::string>& expected_head_hash, const StepObserver& observer = {});

// What write_metadata_guarded would refuse before writing anything, from the layout read for the
// plan: the block edits and the encoding, without the file (a dry run).
std::expected<void, WriteError> check_write(const formats::FlacLayout& layout,
                                            std::span<const FieldChange> changes,
                                            const CoverEdit& cover);

// The block edits of a write and of a restore, on a split head.
std::expected<Written, WriteError> edit_for_write(std::vector<Block>& blocks,
                                                  std::span<const FieldChange> changes,
                                                  const CoverEdit& cover);
Written edit_for_restore(std::vector<Block>& blocks, const std::optional<Bytes>& comment_body,
                         const std::optional<std::vector<Bytes>>& pictures);

}  // namespace quillet::tagwriter
