#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.hpp"
#include "model/track.hpp"

// What the driver tells a renderer about a track, and what it tells the zone about the renderer.
// Pure; any thread.
namespace quillet::upnp {

// The MIME type announced for a track's codec: "audio/aiff", "audio/mp4" (ALAC), "audio/wav",
// and "audio/flac" for FLAC and anything else.
std::string_view mime_type(std::string_view codec);

// Whether a renderer that lists `sink_formats` says it plays the codec; an empty list says
// nothing and counts as yes.
bool lists_format(const std::vector<std::string>& sink_formats, std::string_view codec);

// The DIDL-Lite item for SetAVTransportURI and SetNextAVTransportURI, escaped once more for its
// place as an argument (so its own texts arrive escaped twice).
std::string renderer_metadata(std::string_view server_base, const model::Track& track,
                              std::string_view stream_url);

// The zone's signal path while a renderer plays `stream_url`: the server's file goes unchanged
// over HTTP, and the renderer decodes it out of the server's sight.
json::Value renderer_signal_path(std::string_view renderer_name, std::string_view renderer_model,
                                 std::string_view stream_url);

}  // namespace quillet::upnp
