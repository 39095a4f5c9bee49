#pragma once

#include <string>

// Why a byte stream ended without reaching its end.
namespace quillet::playback {

struct StreamError {
    enum class Kind {
        http,       // the server answered a status the request cannot use
        cancelled,  // the stream's owner ended it; also the engine's own abort signal
        stalled,    // no data for the stall time, after the reconnects ran out
        transport,  // the connection failed, after the reconnects ran out
        file,       // a local file could not be read
    };
    Kind kind = Kind::cancelled;
    int status = 0;      // http: the status code
    std::string detail;  // transport and file: the system's or Qt's description

    static StreamError cancelled() { return {Kind::cancelled, 0, {}}; }

    // "HTTP 404", "cancelled", "no data from the server for 20 s", or the detail.
    std::string text() const;
};

}  // namespace quillet::playback
