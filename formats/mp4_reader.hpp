#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.hpp"

// MP4 files holding Apple Lossless audio: the atom walk, the ALAC track, iTunes tags, and
// the rearranged head that lets a stream send `moov` before `mdat`.
namespace quillet::formats {

struct Atom {
    std::uint64_t offset = 0;  // where the header starts
    std::uint32_t header_len = 8;
    std::uint64_t size = 0;  // header included
    std::array<char, 4> kind{};

    bool is(std::string_view k) const { return std::string_view(kind.data(), 4) == k; }
};

struct ChildAtom {
    std::string_view kind;  // 4 bytes, viewing the parent's bytes
    View body;
};

struct FastStart {
    Bytes head;  // `ftyp` then the patched `moov`
    std::uint64_t mdat_start = 0;
    std::uint64_t mdat_end = 0;
};

// The top-level atoms; a damaged atom ends the list.
std::expected<std::vector<Atom>, std::string> atoms(io::FileDescriptor file, std::uint64_t length);

std::vector<ChildAtom> child_atoms(View bytes);

// The body of the atom reached by a path of kinds (a `meta` atom's version is skipped).
std::optional<View> find(View bytes, std::initializer_list<std::string_view> path);

// A `trak` body's ALAC configuration atom body (version and flags, then the 24-byte
// ALACSpecificConfig), when the track holds ALAC audio.
std::optional<View> alac_config(View trak);

void itunes_tags(View ilst, TagList& tags, PictureList& pictures);

// Shifts the `stco`/`co64` chunk offsets inside a `moov` copy; false when one would leave its
// range or the structure is damaged.
bool patch_offsets(std::span<std::uint8_t> bytes, std::size_t start, std::int64_t delta);

// Nothing when the file cannot or need not be rearranged.
std::expected<std::optional<FastStart>, std::string> mp4_fast_start(
    const std::filesystem::path& path);
std::expected<std::optional<FastStart>, std::string> mp4_fast_start(io::FileDescriptor file);

// The MP4 branch of read_other: fills everything but the hash.
std::expected<void, std::string> read_mp4(io::FileDescriptor file, std::uint64_t length,
                                          OtherLayout& layout);

}  // namespace quillet::formats
