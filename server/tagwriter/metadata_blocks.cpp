/*
 * Converts a FLAC metadata head between raw bytes and a list of blocks, and builds front-cover
 * picture bodies. parse_blocks drops the last-block flag and encode_blocks sets it anew from list
 * position, so callers may reorder, add or remove blocks between the two calls. Nothing here keeps
 * state.
 */
#include "server/tagwriter/metadata_blocks.hpp"

namespace quillet::tagwriter {

namespace {

void append_u32be(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

}  // namespace

std::expected<std::vector<Block>, std::string> parse_blocks(View head, std::uint64_t expected_end) {
    std::vector<Block> blocks;
    // Starts after the four marker bytes, which are not compared here.
    std::uint64_t position = 4;
    while (position + 4 <= head.size()) {
        const std::uint8_t header = head[position];
        const std::uint64_t length = (std::uint64_t{head[position + 1]} << 16) |
                                     (std::uint64_t{head[position + 2]} << 8) | head[position + 3];
        const std::uint64_t end = position + 4 + length;
        // A block that claims more bytes than the head holds ends the walk and is reported as
        // truncated.
        if (end > head.size()) break;
        const auto body = head.subspan(position + 4, length);
        blocks.push_back(
            {static_cast<std::uint8_t>(header & 0x7F), Bytes(body.begin(), body.end())});
        if (header & 0x80) {
            if (end != expected_end || blocks.front().kind != kStreamInfo) {
                return std::unexpected("unexpected metadata layout");
            }
            return blocks;
        }
        position = end;
    }
    return std::unexpected("truncated metadata");
}

std::expected<Bytes, WriteError> encode_blocks(const std::vector<Block>& blocks) {
    Bytes out{'f', 'L', 'a', 'C'};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        // Checked before the narrowing below, since the header has room for three length bytes.
        if (block.body.size() > kMaxBlockBody)
            return std::unexpected(WriteError{WriteError::TooLarge{}});
        const auto length = static_cast<std::uint32_t>(block.body.size());
        out.push_back(
            static_cast<std::uint8_t>((block.kind & 0x7F) | (i + 1 == blocks.size() ? 0x80 : 0)));
        out.push_back(static_cast<std::uint8_t>(length >> 16));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), block.body.begin(), block.body.end());
    }
    return out;
}

Bytes picture_body(std::string_view mime, std::uint32_t width, std::uint32_t height,
                   std::uint32_t depth, View data) {
    Bytes out;
    // The 32 covers eight four-byte fields: type, MIME length, description length, width, height,
    // depth, colours and data length.
    out.reserve(32 + mime.size() + data.size());
    append_u32be(out, 3);
    append_u32be(out, static_cast<std::uint32_t>(mime.size()));
    out.insert(out.end(), mime.begin(), mime.end());
    append_u32be(out, 0);
    append_u32be(out, width);
    append_u32be(out, height);
    append_u32be(out, depth);
    append_u32be(out, 0);
    append_u32be(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The size test comes first so that a body under four bytes is not indexed.
bool is_front_cover(const Block& block) {
    return block.kind == kPicture && block.body.size() >= 4 && block.body[0] == 0 &&
           block.body[1] == 0 && block.body[2] == 0 && block.body[3] == 3;
}

}  // namespace quillet::tagwriter
