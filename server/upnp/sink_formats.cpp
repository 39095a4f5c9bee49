/*
 * Walks a renderer's comma-separated protocol list once and keeps the format field of each entry
 * in a comparable form. lists_format later matches these strings exactly, so the trimming and
 * lower-casing here decide what it finds.
 */
#include "server/upnp/sink_formats.hpp"

#include <cstddef>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace quillet::upnp {

std::vector<std::string> sink_formats(std::string_view sink) {
    // The Unicode rules need valid UTF-8; a renderer's bytes are taken as they decode.
    const std::string valid = text::decode_utf8_lossy(sink);
    // A view into valid, which has to live until the loop ends; the formats pushed are strings of
    // their own.
    const std::string_view list = valid;
    std::vector<std::string> formats;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        const std::string_view entry = list.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::size_t first = entry.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : entry.find(':', first + 1);
        if (second != std::string_view::npos) {
            const std::size_t third = entry.find(':', second + 1);
            // In "http-get:*:audio/flac:*" the colons are at 8, 10 and 21, so 10 characters from
            // 11 are taken. Without a third colon the rest of the entry is the format.
            const std::string_view format =
                entry.substr(second + 1, third == std::string_view::npos ? std::string_view::npos
                                                                         : third - second - 1);
            formats.push_back(text::to_lower(text::trim(format)));
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return formats;
}

}  // namespace quillet::upnp
