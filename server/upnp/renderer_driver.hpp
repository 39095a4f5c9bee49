#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/ws_message.hpp"
#include "server/upnp/renderer.hpp"
#include "server/upnp/soap.hpp"
#include "server/upnp/zone_reports.hpp"

namespace quillet::upnp {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// How often a renderer is polled, and how long it may stay silent before it counts as gone.
inline constexpr std::chrono::seconds poll_interval{1};
inline constexpr std::chrono::seconds silence_limit{90};

// Makes one media renderer act as a zone's player: carries out the hub's player messages with
// AVTransport and RenderingControl actions, and turns the renderer's transport state, position
// and track URI (polled) into the reports a WebSocket player would send.
//
// Not thread-safe: one driver thread makes every call. SOAP actions block that thread.
class RendererDriver {
  public:
    RendererDriver(Renderer renderer, std::string server_base, ZoneReports& reports,
                   SoapSender send = soap, SteadyClock clock = std::chrono::steady_clock::now);

    // One player message ("player.load", "player.seek", ...); other messages are ignored.
    void handle(const model::ServerMessage& message);
    // Whether a whole poll interval has passed since the last poll began.
    bool poll_due() const;
    // Asks the renderer for its state and reports it. False when the renderer has not answered
    // for more than silence_limit: it is gone (logged), and the driver is done.
    bool poll();

    const Renderer& renderer() const { return renderer_; }

  private:
    struct Loaded {
        std::int64_t track_id = 0;
        std::int64_t duration_ms = 0;
        std::string stream_url;
    };

    std::expected<std::string, std::string> transport(std::string_view action,
                                                      std::string_view arguments);
    void logged(const std::expected<std::string, std::string>& result);
    void load(const model::server_message::PlayerLoad& load);
    void preload(const model::server_message::PlayerPreload& preload);
    static std::string seek_arguments(std::int64_t position_ms);
    void seek(std::int64_t position_ms);
    // Seeks the current track, held to its last second; the renderer's answer.
    std::expected<std::string, std::string> seek_current(std::int64_t position_ms);
    void volume(double volume);
    // A gapless move to the next track: the renderer's URI changed to the next one's, or, when
    // both are one URL, its position went back while it kept playing.
    bool advanced(const std::string& uri, std::int64_t position_ms, bool playing) const;
    void report(model::PlayState state, std::int64_t position_ms, std::string_view uri);
    // A stop on the current track's URI that was never seen playing, but was started (told to
    // play, or reached by a gapless advance) long enough ago to have played out, and that the
    // end rules allow from where it started: within the end margin of its length.
    bool ended_unseen(std::string_view uri) const;

    Renderer renderer_;
    std::string server_base_;
    ZoneReports& reports_;
    SoapSender send_;
    SteadyClock clock_;

    std::optional<Loaded> current_;
    std::optional<Loaded> next_;
    std::chrono::steady_clock::time_point last_answer_;
    std::chrono::steady_clock::time_point last_poll_;
    bool need_next_sent_ = false;
    // The renderer was seen playing `current_`: only then can a stop count as its end.
    bool played_ = false;
    // When `current_` was last started while it was not yet seen playing: a Play sent for it, or
    // the poll that saw the renderer move on to it.
    std::optional<std::chrono::steady_clock::time_point> started_;
    // The greatest position seen while it played, or where the last seek (or load) put it.
    std::int64_t furthest_position_ = 0;
    bool reported_ = false;
    std::optional<std::int64_t> last_reported_track_;
    // The previous poll's track URI and position, to see the renderer move on to the next track.
    std::string last_uri_;
    std::optional<std::int64_t> last_position_;
};

}  // namespace quillet::upnp
