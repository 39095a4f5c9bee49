#include "server/upnp/renderer_driver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "server/upnp/renderer_time.hpp"
#include "server/upnp/track_metadata.hpp"
#include "server/upnp/xml_text.hpp"

namespace quillet::upnp {

namespace {

constexpr std::string_view av_transport_type = "urn:schemas-upnp-org:service:AVTransport:1";
constexpr std::string_view rendering_control_type =
    "urn:schemas-upnp-org:service:RenderingControl:1";
constexpr std::string_view instance = "<InstanceID>0</InstanceID>";
// needNext goes out when less than this is left of the current track.
constexpr std::int64_t need_next_lead_ms = 20000;
// A stop counts as the track's end within this much of its end, or past 90 % of it.
constexpr std::int64_t end_margin_ms = 15000;

// a − b, held to the 64-bit range.
std::int64_t saturating_difference(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

// Whether `position` is at least 90 % of `duration`, without overflow.
bool at_least_ninety_percent(std::int64_t position, std::int64_t duration) {
    __extension__ using Wide = __int128;
    return static_cast<Wide>(position) * 10 >= static_cast<Wide>(duration) * 9;
}

// Whether a stop after playing up to `furthest` counts as the end of a track of `duration`.
bool near_end(std::int64_t furthest, std::int64_t duration) {
    return furthest >= saturating_difference(duration, end_margin_ms) ||
           at_least_ninety_percent(furthest, duration);
}

model::PlayState play_state(std::string_view text) {
    if (text == "PLAYING") return model::PlayState::playing;
    if (text == "TRANSITIONING") return model::PlayState::buffering;
    if (text == "PAUSED_PLAYBACK" || text == "PAUSED_RECORDING") return model::PlayState::paused;
    return model::PlayState::stopped;
}

}  // namespace

RendererDriver::RendererDriver(Renderer renderer, std::string server_base, ZoneReports& reports,
                               SoapSender send, SteadyClock clock)
    : renderer_(std::move(renderer)),
      server_base_(std::move(server_base)),
      reports_(reports),
      send_(std::move(send)),
      clock_(std::move(clock)) {
    last_answer_ = clock_();
    last_poll_ = last_answer_ - std::chrono::seconds(5);
}

std::expected<std::string, std::string> RendererDriver::transport(std::string_view action,
                                                                  std::string_view arguments) {
    return send_(renderer_.av_transport_url, av_transport_type, action, arguments);
}

void RendererDriver::logged(const std::expected<std::string, std::string>& result) {
    if (result) return;
    log::get("quillet_api::upnp")
        ->warn("UPnP command failed renderer={} error={}", log::escaped(renderer_.name),
               log::escaped(result.error()));
}

void RendererDriver::handle(const model::ServerMessage& message) {
    namespace sm = model::server_message;
    std::visit(
        [this](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, sm::PlayerLoad>) {
                load(m);
            } else if constexpr (std::is_same_v<M, sm::PlayerPreload>) {
                preload(m);
            } else if constexpr (std::is_same_v<M, sm::PlayerCancelPreload>) {
                next_.reset();
            } else if constexpr (std::is_same_v<M, sm::PlayerPlay>) {
                const auto played = transport("Play", "<InstanceID>0</InstanceID><Speed>1</Speed>");
                if (played && !played_) started_ = clock_();
                logged(played);
            } else if constexpr (std::is_same_v<M, sm::PlayerPause>) {
                logged(transport("Pause", instance));
            } else if constexpr (std::is_same_v<M, sm::PlayerStop>) {
                current_.reset();
                next_.reset();
                logged(transport("Stop", instance));
            } else if constexpr (std::is_same_v<M, sm::PlayerSeek>) {
                seek(m.positionMs);
            } else if constexpr (std::is_same_v<M, sm::PlayerVolume>) {
                volume(m.volume);
            }
        },
        static_cast<const model::ServerMessage::variant&>(message));
}

void RendererDriver::load(const model::server_message::PlayerLoad& load) {
    const std::string stream_url = server_base_ + load.url;
    const std::string& codec = load.track.format.codec;
    if (!lists_format(renderer_.sink_formats, codec)) {
        log::get("quillet_api::upnp")
            ->warn("renderer does not list this format; trying anyway renderer={} codec={}",
                   log::escaped(renderer_.name), log::escaped(codec));
    }
    // Armed again only once the renderer is seen playing the new track: a short track that has
    // not started yet reports STOPPED too.
    played_ = false;
    started_.reset();
    (void)transport("Stop", instance);
    const auto set = transport(
        "SetAVTransportURI",
        fmt::format("<InstanceID>0</InstanceID><CurrentURI>{}</CurrentURI>"
                    "<CurrentURIMetaData>{}</CurrentURIMetaData>",
                    escape(stream_url), renderer_metadata(server_base_, load.track, stream_url)));
    current_ = Loaded{load.track.id, load.track.durationMs, stream_url};
    furthest_position_ = 0;
    if (set) {
        if (load.startMs > 0) seek_current(load.startMs);
        if (load.play) {
            (void)transport("Play", "<InstanceID>0</InstanceID><Speed>1</Speed>");
            started_ = clock_();
        }
    }
    next_.reset();
    need_next_sent_ = false;
    // The renderer now shows this URL; only a change away from it is a move to the next track.
    last_uri_ = stream_url;
    last_position_.reset();
    logged(set);
}

void RendererDriver::preload(const model::server_message::PlayerPreload& preload) {
    const std::string stream_url = server_base_ + preload.url;
    next_ = Loaded{preload.track.id, preload.track.durationMs, stream_url};
    (void)transport("SetNextAVTransportURI",
                    fmt::format("<InstanceID>0</InstanceID><NextURI>{}</NextURI>"
                                "<NextURIMetaData>{}</NextURIMetaData>",
                                escape(stream_url),
                                renderer_metadata(server_base_, preload.track, stream_url)));
}

std::string RendererDriver::seek_arguments(std::int64_t position_ms) {
    return fmt::format("<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>{}</Target>",
                       renderer_time(position_ms));
}

void RendererDriver::seek(std::int64_t position_ms) {
    // A seek back is not the renderer starting the next copy of the same track.
    last_position_.reset();
    logged(seek_current(position_ms));
    // Never seen playing, the track starts afresh from there.
    if (started_ && !played_) started_ = clock_();
}

// A seek to the end or past it goes to the track's last second: a renderer sought to its very
// end may stand there PLAYING for good (gmediarender does), while one that plays the last second
// out stops at the end of the stream. The track is where it was sought to, whether or not a poll
// sees it play from there: one sought into its last second plays out between two polls, and its
// stop is then its end.
std::expected<std::string, std::string> RendererDriver::seek_current(std::int64_t position_ms) {
    std::int64_t target = std::max<std::int64_t>(position_ms, 0);
    if (current_ && current_->duration_ms > 0) {
        target = std::min(target, std::max<std::int64_t>(current_->duration_ms - 1000, 0));
    }
    auto sought = transport("Seek", seek_arguments(target));
    if (sought && current_) furthest_position_ = target;
    return sought;
}

void RendererDriver::volume(double volume) {
    if (!renderer_.rendering_control_url) return;
    const double rounded = std::isnan(volume) ? 0.0 : std::clamp(std::round(volume), 0.0, 100.0);
    logged(send_(*renderer_.rendering_control_url, rendering_control_type, "SetVolume",
                 fmt::format("<InstanceID>0</InstanceID><Channel>Master</Channel>"
                             "<DesiredVolume>{}</DesiredVolume>",
                             static_cast<int>(rounded))));
}

bool RendererDriver::poll_due() const {
    return clock_() - last_poll_ >= poll_interval;
}

bool RendererDriver::advanced(const std::string& uri, std::int64_t position_ms,
                              bool playing) const {
    if (!next_ || uri.empty() || uri != next_->stream_url) return false;
    if (uri != last_uri_) return true;
    return playing && last_position_ && position_ms < *last_position_;
}

bool RendererDriver::poll() {
    last_poll_ = clock_();
    const auto transport_info = transport("GetTransportInfo", instance);
    const auto position_info = transport("GetPositionInfo", instance);
    if (!transport_info || !position_info) {
        if (clock_() - last_answer_ > silence_limit) {
            log::get("quillet_api::upnp")
                ->info("UPnP renderer gone renderer={}", log::escaped(renderer_.name));
            return false;
        }
        return true;
    }
    last_answer_ = clock_();
    const std::string state_text = tag(*transport_info, "CurrentTransportState").value_or("");
    // A position before the start means nothing; held at 0 it keeps the arithmetic in range.
    const std::int64_t position =
        std::max<std::int64_t>(renderer_time_ms(tag(*position_info, "RelTime").value_or("")), 0);
    const std::string uri = tag(*position_info, "TrackURI").value_or("");
    const model::PlayState state = play_state(state_text);

    if (advanced(uri, position, state == model::PlayState::playing)) {
        reports_.track_started(next_->track_id);
        current_ = std::move(next_);
        next_.reset();
        need_next_sent_ = false;
        furthest_position_ = 0;
        played_ = false;
        // The renderer started it on its own, at the latest now.
        started_ = clock_();
    }
    last_uri_ = uri;
    // Only a playing position counts for the repeated-track rule: TRANSITIONING at 0 between the
    // two copies of one URL must not hide the move back to the start.
    if (state == model::PlayState::playing) last_position_ = position;

    if (state == model::PlayState::playing && current_) {
        furthest_position_ = std::max(furthest_position_, position);
        played_ = true;
    }
    if (!current_) return true;
    report(state, position, uri);
    return true;
}

bool RendererDriver::ended_unseen(std::string_view uri) const {
    if (played_ || !started_ || uri != current_->stream_url) return false;
    // Never seen playing, the track is at its start as far as the polls know.
    if (!near_end(furthest_position_, current_->duration_ms)) return false;
    // One poll interval of grace: a renderer slow to start shows STOPPED before it plays too.
    const auto since_start =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - *started_ - poll_interval)
            .count();
    // Never seen playing, it is still where it was started from (its start, or where a seek put
    // it), and has that much left to play.
    return since_start >= saturating_difference(current_->duration_ms, furthest_position_);
}

void RendererDriver::report(model::PlayState state, std::int64_t position_ms,
                            std::string_view uri) {
    const Loaded track = *current_;
    std::optional<json::Value> signal_path;
    if (!reported_ || last_reported_track_ != track.track_id) {
        signal_path = renderer_signal_path(renderer_.name, renderer_.model, track.stream_url);
    }
    reports_.state(state, track.track_id, position_ms, std::move(signal_path));

    if (state == model::PlayState::playing && !need_next_sent_ &&
        saturating_difference(track.duration_ms, position_ms) < need_next_lead_ms) {
        reports_.need_next(track.track_id);
        need_next_sent_ = true;
    }
    if (state == model::PlayState::stopped && played_) {
        if (near_end(furthest_position_, track.duration_ms)) {
            current_.reset();
            reports_.track_ended(track.track_id);
            played_ = false;
        }
    } else if (state == model::PlayState::stopped && ended_unseen(uri)) {
        // A track can start and end between two polls: one shorter than their spacing, or one
        // that played while polls went unanswered.
        current_.reset();
        reports_.track_ended(track.track_id);
        started_.reset();
    }
    reported_ = true;
    last_reported_track_ = track.track_id;
}

}  // namespace quillet::upnp
