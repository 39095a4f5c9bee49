/*
 * Chooses the MIME type for a codec, checks it against a renderer's list, and builds the track
 * description and the signal path. mime_type feeds both the check and the description, so a new
 * codec belongs there first. The functions share no state and may be called in any order.
 */
#include "server/upnp/track_metadata.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "server/upnp/renderer_time.hpp"
#include "server/upnp/xml_text.hpp"

namespace quillet::upnp {

// The comparison is exact and expects lower-case codec names; whatever does not match falls
// through to FLAC.
std::string_view mime_type(std::string_view codec) {
    if (codec == "aiff") return "audio/aiff";
    if (codec == "alac") return "audio/mp4";
    if (codec == "wav") return "audio/wav";
    return "audio/flac";
}

bool lists_format(const std::vector<std::string>& sink_formats, std::string_view codec) {
    // sink_formats also returns an empty list when no entry had two colons, so an unreadable list
    // counts as yes too.
    if (sink_formats.empty()) return true;
    const auto listed = [&](std::string_view format) {
        return std::find(sink_formats.begin(), sink_formats.end(), format) != sink_formats.end();
    };
    // FLAC goes by two names in renderers' lists, and either will do. The other codecs must be
    // listed under the very name mime_type gives.
    if (codec == "flac") return listed("audio/flac") || listed("audio/x-flac");
    return listed(mime_type(codec));
}

std::string renderer_metadata(std::string_view server_base, const model::Track& track,
                              std::string_view stream_url) {
    std::string artwork;
    // Without artwork the whole element is left out, while a missing album below still leaves an
    // empty element.
    if (track.artwork) {
        artwork = fmt::format("<upnp:albumArtURI>{}/api/artwork/{}</upnp:albumArtURI>", server_base,
                              *track.artwork);
    }
    // The arguments fill the placeholders by position, and the artist is passed twice, for creator
    // and artist. A duration of 185500 ms is written as "0:03:05.000", because renderer_time drops
    // the half second.
    const std::string didl = fmt::format(
        "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
        "<item id=\"{}\" parentID=\"0\" restricted=\"1\">"
        "<dc:title>{}</dc:title><dc:creator>{}</dc:creator><upnp:artist>{}</upnp:artist>"
        "<upnp:album>{}</upnp:album>{}"
        "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
        "<res protocolInfo=\"http-get:*:{}:*\" duration=\"{}.000\">{}</res>"
        "</item></DIDL-Lite>",
        track.id, escape(track.title), escape(track.artist), escape(track.artist),
        escape(track.album.value_or("")), artwork, escape(mime_type(track.format.codec)),
        escape(renderer_time(track.durationMs)), escape(stream_url));
    // Second escaping: an ampersand in a title is &amp; inside the item and &amp;amp; in the
    // returned text. Callers put the result into the argument as it is, since escaping it again
    // would add a third layer.
    return escape(didl);
}

json::Value renderer_signal_path(std::string_view renderer_name, std::string_view renderer_model,
                                 std::string_view stream_url) {
    // Builds one step of the path; each step is marked lossless, since the server sends the file
    // unchanged.
    const auto node = [](std::string_view kind, std::string_view title, std::string detail) {
        return json::Value(json::Value::Object{
            {"detail", json::Value(std::move(detail))},
            {"kind", json::Value(std::string(kind))},
            {"lossless", json::Value(true)},
            {"title", json::Value(std::string(title))},
        });
    };
    // bitPerfect stays false although each node is lossless, for the cause given in reasons. The
    // nodes follow the audio from source to device.
    return json::Value(json::Value::Object{
        {"bitPerfect", json::Value(false)},
        {"nodes",
         json::Value(json::Value::Array{
             node("source", "Quillet Server", "Original audio, unchanged"),
             node("transport", "HTTP (UPnP / DLNA)", std::string(stream_url)),
             node("device", renderer_name,
                  fmt::format("{} \u00b7 decodes and outputs the audio itself", renderer_model)),
         })},
        {"reasons", json::Value(json::Value::Array{json::Value(
                        "The renderer decodes the file itself; Quillet cannot see its processing "
                        "(volume, resampling, DSP).")})},
    });
}

}  // namespace quillet::upnp
