/*
 * Builds JPEG and PNG bytes for tests in two ways. The crafted pictures are assembled in memory: a
 * small JPEG is encoded and its frame header then overwritten with the requested size, or a PNG is
 * written chunk by chunk with hardly any pixel data, so the announced size can be far larger than
 * what the data holds. The uniform pictures come from a Python script that writes a temporary
 * file, which is read back. Results are returned by value, and a libjpeg error or a missing marker
 * surfaces as an exception.
 */
#include "server/artwork/crafted_pictures.hpp"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "formats/audio_fixture.hpp"

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace quillet::artwork::testing {

namespace {

// Width and height of the image really encoded, whatever size the finished header announces.
constexpr int kEdge = 16;

// Every fatal error of the codec here is a fault of the builder.
[[noreturn]] void fail(j_common_ptr) {
    // libjpeg requires that error_exit never returns; its default handler would end the whole test
    // process.
    throw std::runtime_error("libjpeg failed while building a test picture");
}

// The position of the first marker in `codes` after the start-of-image marker, walking the
// segments by their lengths.
std::size_t find_marker(const Bytes& jpeg, std::initializer_list<std::uint8_t> codes) {
    // A segment's length counts its own two bytes but not the marker's two, hence the 2 added per
    // step: a segment at 2 with length 16 leads to 20. Entropy-coded data has no such length, so
    // only markers up to the first scan can be found.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        for (const std::uint8_t code : codes) {
            if (jpeg[at + 1] == code) return at;
        }
        at += 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    }
    throw std::runtime_error("test picture without the expected marker");
}

// Overwrites two existing bytes, high byte first, and drops anything above 16 bits: 300 becomes 01
// 2C.
void put_u16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

void put_u32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The CRC that PNG uses, bit by bit with the reflected polynomial. The mask 0 - (crc & 1) is all
// ones when the low bit is set and zero otherwise, which replaces a branch.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_chunk(Bytes& png, std::string_view type, const Bytes& data) {
    put_u32(png, static_cast<std::uint32_t>(data.size()));
    // Taken after the length field, because a chunk's CRC covers its type and data but not its
    // length.
    const std::size_t start = png.size();
    png.insert(png.end(), type.begin(), type.end());
    png.insert(png.end(), data.begin(), data.end());
    put_u32(png, crc32(png.data() + start, png.size() - start));
}

}  // namespace

Bytes crafted_jpeg(const CraftedJpeg& picture) {
    jpeg_compress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    errors.error_exit = fail;
    jpeg_create_compress(&codec);
    // Starting from null makes jpeg_mem_dest allocate the output itself; destroying the codec does
    // not release it, so it is freed separately below.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&codec, &buffer, &length);
    const int components = picture.cmyk ? 4 : 3;
    codec.image_width = kEdge;
    codec.image_height = kEdge;
    codec.input_components = components;
    codec.in_color_space = picture.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&codec);
    if (picture.cmyk) jpeg_set_colorspace(&codec, JCS_CMYK);
    jpeg_set_quality(&codec, 90, TRUE);
    // Has to follow the calls above, which fill in default sampling factors and would overwrite
    // these.
    for (int i = 0; i < components; ++i) {
        codec.comp_info[i].h_samp_factor = i == 0 ? picture.luma_h : 1;
        codec.comp_info[i].v_samp_factor = i == 0 ? picture.luma_v : 1;
    }
    if (picture.progressive) jpeg_simple_progression(&codec);
    jpeg_start_compress(&codec, TRUE);
    // Wide enough for four components; with RGB only the first 48 bytes of each row are read.
    std::array<JSAMPLE, kEdge * 4> row{};
    while (codec.next_scanline < kEdge) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<JSAMPLE>((i * 37 + codec.next_scanline * 11) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&codec, rows, 1);
    }
    jpeg_finish_compress(&codec);
    Bytes jpeg(buffer, buffer + length);
    jpeg_destroy_compress(&codec);
    std::free(buffer);

    // The frame marker is followed by two length bytes and one precision byte, which puts the
    // height at +5 and the width at +7. The scan data still describes the small image.
    const std::size_t frame = find_marker(jpeg, {0xC0, 0xC1, 0xC2});
    put_u16(jpeg, frame + 5, picture.height);
    put_u16(jpeg, frame + 7, picture.width);
    if (picture.cut_short) {
        // Into the middle of the last scan's data: no end-of-image marker follows.
        std::size_t last_scan = 0;
        // A progressive picture has several scans, so the search keeps the last match. With that
        // scan at 600 of 1000 bytes, 800 remain.
        for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) last_scan = i;
        }
        jpeg.resize(last_scan + (jpeg.size() - last_scan) / 2);
    }
    return jpeg;
}

// Depth and colour type go into the header unchecked, so combinations that PNG does not allow can
// be built too. Lengths and checksums are correct all the same.
Bytes crafted_png(const CraftedPng& picture) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    put_u32(header, picture.width);
    put_u32(header, picture.height);
    header.push_back(static_cast<std::uint8_t>(picture.bit_depth));
    header.push_back(static_cast<std::uint8_t>(picture.colour_type));
    header.push_back(0);  // deflate
    header.push_back(0);  // adaptive filtering
    header.push_back(picture.interlaced ? 1 : 0);
    put_chunk(png, "IHDR", header);
    // One filter byte and 32 zero bytes in a stored deflate block: far less than one row.
    Bytes data = {0x78, 0x01, 0x01, 33, 0, static_cast<std::uint8_t>(~33), 0xFF};
    data.insert(data.end(), 33, 0);
    put_u32(data, (33u << 16) | 1u);  // Adler-32 of 33 zero bytes
    put_chunk(png, "IDAT", data);
    put_chunk(png, "IEND", {});
    return png;
}

namespace {

// The arguments are joined unquoted so that they split into separate words; only the two paths are
// quoted.
Bytes made_by_script(const std::string& arguments) {
    const formats::testing::TempDir dir;
    const auto path = dir / "picture";
    formats::testing::run("/usr/bin/python3 " + formats::testing::quote(QUILLET_UNIFORM_PICTURE) +
                          " " + arguments + " " + formats::testing::quote(path.string()));
    return formats::testing::read_file(path);
}

}  // namespace

// Scans and padding are passed on only when above zero, and the pad seed only together with
// padding. A 64x64 progressive picture with 500 scans ends in "--progressive --scans 500".
Bytes uniform_jpeg(const UniformJpeg& picture) {
    std::string arguments = "jpeg " + std::to_string(picture.width) + " " +
                            std::to_string(picture.height) + " --components " +
                            std::to_string(picture.components) + " --sampling " +
                            std::to_string(picture.luma_h) + "x" + std::to_string(picture.luma_v);
    if (picture.progressive) arguments += " --progressive";
    if (picture.scans > 0) arguments += " --scans " + std::to_string(picture.scans);
    if (picture.pad_bytes > 0) {
        arguments += " --pad-bytes " + std::to_string(picture.pad_bytes) + " --pad-seed " +
                     std::to_string(picture.pad_seed);
    }
    return made_by_script(arguments);
}

Bytes uniform_png(const UniformPng& picture) {
    std::string arguments = "png " + std::to_string(picture.width) + " " +
                            std::to_string(picture.height) + " --colour " + picture.colour +
                            " --depth " + std::to_string(picture.depth);
    if (!picture.chunk.empty()) {
        arguments +=
            " --chunk " + picture.chunk + " --chunk-bytes " + std::to_string(picture.chunk_bytes);
    }
    return made_by_script(arguments);
}

}  // namespace quillet::artwork::testing
