#include "formats/file_signature.hpp"

#include <algorithm>
#include <array>

#include "core/io/byte_order.hpp"
#include "formats/flac_layout.hpp"
#include "formats/mp4_reader.hpp"

namespace quillet::formats {

namespace {

bool bytes_at(io::FileDescriptor file, std::uint64_t offset, std::string_view expected) {
    std::array<std::uint8_t, 4> got{};
    const auto read = file.read_at(offset, std::span(got).first(expected.size()));
    return read && *read == expected.size() && io::starts_with(got, 0, expected);
}

bool is_flac(io::FileDescriptor file) {
    std::array<std::uint8_t, 10> start{};
    const auto read = file.read_at(0, start);
    if (!read || *read < 4) return false;
    return bytes_at(file, id3_prefix_length(std::span(start).first(*read)), "fLaC");
}

// Text or any other non-MP4 bytes end the atom walk at once (four letters make a length far
// beyond a small file), so one of the three atoms every MP4 file has must turn up in the walk.
bool is_mp4(io::FileDescriptor file, std::uint64_t size) {
    const auto list = atoms(file, size);
    return list && std::ranges::any_of(*list, [](const Atom& atom) {
               return atom.is("ftyp") || atom.is("moov") || atom.is("mdat");
           });
}

bool is_wav(io::FileDescriptor file) {
    return bytes_at(file, 0, "RIFF") && bytes_at(file, 8, "WAVE");
}

bool is_aiff(io::FileDescriptor file) {
    return bytes_at(file, 0, "FORM") && (bytes_at(file, 8, "AIFF") || bytes_at(file, 8, "AIFC"));
}

}  // namespace

bool has_signature(io::FileDescriptor file, std::uint64_t size, std::string_view format) {
    if (format == "flac") return is_flac(file);
    if (format == "wav") return is_wav(file);
    if (format == "aiff") return is_aiff(file);
    if (format == "alac") return is_mp4(file, size);
    return is_flac(file) || is_wav(file) || is_aiff(file) || is_mp4(file, size);
}

}  // namespace quillet::formats
