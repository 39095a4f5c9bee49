/*
 * Turns the reason a stream ended into a short message.
 */
#include "app/PlaybackKit/decoding/stream_error.hpp"

namespace quillet::playback {

std::string StreamError::text() const {
    switch (kind) {
        case Kind::http:
            return "HTTP " + std::to_string(status);
        case Kind::cancelled:
            return "cancelled";
        case Kind::stalled:
            return "no data from the server for 20 s";
        case Kind::transport:
        case Kind::file:
            return detail;
    }
    // Reached only if kind holds a value that is none of the enumerators.
    return detail;
}

}  // namespace quillet::playback
