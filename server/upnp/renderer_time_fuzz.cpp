// libFuzzer target: renderer times, and a renderer driver polling a renderer whose replies come
// from the input (state, RelTime and TrackURI as a renderer may write them). Input: replies
// separated by line feeds, each "STATE|RELTIME|URI".

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/upnp/renderer_driver.hpp"
#include "server/upnp/renderer_time.hpp"

namespace {

using namespace quillet;

// Discards the driver's reports; the target looks for crashes and traps, not for what the zone is
// told.
struct Silent final : upnp::ZoneReports {
    void state(model::PlayState, std::int64_t, std::int64_t, std::optional<json::Value>) override {}
    void need_next(std::int64_t) override {}
    void track_started(std::int64_t) override {}
    void track_ended(std::int64_t) override {}
};

// Keeps empty pieces, so "a||b" gives three and empty text gives one. The result therefore has a
// first element in every case, which the fields[0] below relies on. The pieces are views into the
// caller's text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::int64_t ms = upnp::renderer_time_ms(input);
    const std::string written = upnp::renderer_time(ms);
    // Text holds whole seconds only, hence the rounding: 3723456 must come back as 3723000. Below
    // 2^50 the doubles used in parsing hold such integers exactly; larger values could differ by
    // rounding alone.
    if (ms >= 0 && ms < (std::int64_t{1} << 50) &&
        upnp::renderer_time_ms(written) != ms / 1000 * 1000) {
        __builtin_trap();
    }

    const auto replies = split(input, '\n');
    std::size_t next = 0;
    // The sender and clock lambdas read these by reference, so they are declared before the driver
    // and outlive it.
    std::string state, rel_time, uri;
    auto now = std::chrono::steady_clock::time_point{};
    Silent reports;
    upnp::RendererDriver driver(
        upnp::Renderer{.udn = "uuid:f", .name = "F", .av_transport_url = "http://10.0.0.7/avt"},
        "http://10.0.0.2:8840", reports,
        [&](const std::string&, std::string_view, std::string_view action,
            std::string_view) -> std::expected<std::string, std::string> {
            if (action == "GetTransportInfo") {
                return "<CurrentTransportState>" + state + "</CurrentTransportState>";
            }
            if (action == "GetPositionInfo") {
                return "<RelTime>" + rel_time + "</RelTime><TrackURI>" + uri + "</TrackURI>";
            }
            // Other actions succeed with an empty reply, so the driver's commands get through
            // without a network.
            return std::string();
        },
        [&] { return now; });
    model::Track track;
    track.id = 1;
    // Shorter than the 700 ms clock step of one poll, so the first track's length is already
    // exceeded at the first reply.
    track.durationMs = 400;
    driver.handle(model::server_message::PlayerLoad{track, "/api/stream/1", 0, true});
    track.id = 2;
    track.durationMs = 180000;
    driver.handle(model::server_message::PlayerPreload{track, "/api/stream/2"});
    // The cap of 64 polls bounds the time spent on an input made mostly of line feeds.
    for (; next < replies.size() && next < 64; ++next) {
        const auto fields = split(replies[next], '|');
        state = std::string(fields[0]);
        rel_time = fields.size() > 1 ? std::string(fields[1]) : "";
        // A missing third field stands for the loaded track's stream; a present but empty one, as
        // in "S|T|", gives an empty URI.
        uri = fields.size() > 2 ? std::string(fields[2]) : "http://10.0.0.2:8840/api/stream/1";
        now += std::chrono::milliseconds(700);
        (void)driver.poll();
    }
    return 0;
}
