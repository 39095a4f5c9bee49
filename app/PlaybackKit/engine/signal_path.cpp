/*
 * Builds a stage-by-stage account of what happens to a track's audio between its source and the
 * output device, and converts that account to and from JSON. The builder appends nodes in the
 * order the audio passes them, and beside them collects a sentence for each thing that keeps
 * playback from being bit-perfect. The final verdict is drawn from those sentences alone, so it
 * has to come after all the checks. The JSON writer and reader share the same keys and must change
 * together. Nothing is kept between calls.
 */
#include "app/PlaybackKit/engine/signal_path.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "app/PlaybackKit/engine/playback_types.hpp"
#include "app/PlaybackKit/output/audio_system.hpp"

namespace quillet::playback {
namespace {

std::string formatLabel(const std::string& codec) {
    if (codec == "alac") return "ALAC";
    if (codec == "wav") return "WAV";
    if (codec == "aiff") return "AIFF";
    // Any codec not named above, an empty one included, is labelled FLAC.
    return "FLAC";
}

std::string rateLabel(int sampleRate) {
    const double k = sampleRate / 1000.0;
    // Whole kilohertz are printed without a decimal: 48000 gives "48", while 44100 gives "44.1".
    if (k == std::floor(k)) return fmt::format("{}", static_cast<std::int64_t>(k));
    return fmt::format("{:.1f}", k);
}

// The library that decodes the format on this system.
std::string decoderLibrary(const std::string& codec) {
    return codec == "alac" ? "FFmpeg ALAC" : "libFLAC";
}

bool isPcm(const std::string& codec) {
    return codec == "wav" || codec == "aiff";
}

}  // namespace

SignalPath buildSignalPath(const PlayableTrack& track, float gain, const SignalPathInputs& in) {
    SignalPath path;
    const std::string format = formatLabel(track.codec);
    const std::string channels =
        track.channels == 2 ? "Stereo" : fmt::format("{} ch", track.channels);
    path.nodes.push_back({"source",
                          fmt::format("{} {}-bit / {} kHz", format, track.bitsPerSample,
                                      rateLabel(track.sampleRate)),
                          channels + " \u00b7 " + track.location, true});
    path.nodes.push_back({"transport", "HTTP stream", "Original audio, unchanged", true});
    // PCM has to be split off first, because decoderLibrary answers "libFLAC" for everything
    // except "alac".
    if (isPcm(track.codec)) {
        path.nodes.push_back(
            {"decoder", "PCM reader",
             fmt::format("Uncompressed PCM, read as {}-bit integer", track.bitsPerSample), true});
    } else {
        path.nodes.push_back({"decoder", format + " decoder",
                              fmt::format("{} \u2192 {}-bit integer", decoderLibrary(track.codec),
                                          track.bitsPerSample),
                              true});
    }
    // The exact comparison works because replayGainFactor returns precisely 1.0f when ReplayGain
    // is off or the track has no value. A factor of 0.5 is shown as -6.0 dB.
    if (gain != 1.0f) {
        path.nodes.push_back(
            {"processing", "ReplayGain", fmt::format("{:.1f} dB", 20.0 * std::log10(gain)), false});
        path.reasons.push_back("ReplayGain changes the level");
    }
    if (in.eq.isActive()) {
        // The headroom is worked out at the source's sample rate and shown with its sign reversed.
        const double headroom = -in.eq.headroomDB(track.sampleRate);
        path.nodes.push_back(
            {"processing", "EQ",
             fmt::format("Low {:+.1f} \u00b7 Mid {:+.1f} \u00b7 High {:+.1f} dB \u00b7 64-bit, "
                         "{:.1f} dB headroom, dithered",
                         in.eq.low, in.eq.mid, in.eq.high, headroom),
             false});
        path.reasons.push_back("EQ is on (changes the sound by design)");
    }

    // Without a route the path ends at the decoder or processing stage, and the reason added in
    // the else branch keeps the verdict false.
    if (in.route) {
        const OutputRoute& route = *in.route;
        // The open output's own rate is what plays; before one opens, the device's (a device
        // without a rate of its own is asked for the source's).
        const double rate = in.hasOutput && in.outputRate > 0 ? in.outputRate : route.sampleRate;
        // If neither the output nor the device gives a rate, the track's own is used, so the
        // comparison below finds no resampling. Any fraction of a hertz is dropped before
        // comparing.
        const auto deviceRate = static_cast<std::int64_t>(rate > 0 ? rate : track.sampleRate);
        std::string detail = fmt::format("{} Hz \u00b7 {}", deviceRate,
                                         route.physicalFormat.value_or("system format"));
        if (in.hasOutput && in.integerMode) detail += " \u00b7 32-bit integer";
        SignalPath::Node output{"output", "ALSA output", detail,
                                deviceRate == track.sampleRate && !in.outputError};
        if (in.outputError)
            path.reasons.push_back("The output could not start: " + *in.outputError);
        if (deviceRate != track.sampleRate) {
            path.reasons.push_back(
                fmt::format("Resampled to {} Hz with libsoxr VHQ (the device cannot run {} Hz)",
                            deviceRate, track.sampleRate));
            output.lossless = false;
        }
        // Only a known integer format narrower than the source counts as a loss: 24-bit audio on a
        // 16-bit device is reported, 16-bit audio on a 24-bit device is not. An unknown or float
        // format is passed over here.
        if (route.physicalBits && !route.physicalIsFloat &&
            *route.physicalBits < track.bitsPerSample) {
            path.reasons.push_back(fmt::format("Device format is {}-bit, source is {}-bit",
                                               *route.physicalBits, track.bitsPerSample));
            output.lossless = false;
        }
        // Float32 carries 24 significant bits, so integer samples of up to 24 bits fit exactly and
        // wider ones may be rounded. Only an output that is open in integer mode avoids this.
        if (track.bitsPerSample >= 25 && !(in.hasOutput && in.integerMode)) {
            path.reasons.push_back("32-bit sources pass through Float32");
            output.lossless = false;
        }
        // The node is moved into the path only after the checks above have settled its lossless
        // flag.
        path.nodes.push_back(std::move(output));

        // The system's default output is played at the level its sound server sets.
        const bool systemLevel = route.hasHardwareVolume || route.uid == kSystemDefaultUID;
        SignalPath::Node device{
            "device", route.name,
            route.transport + " \u00b7 " + (in.exclusiveActive ? "Exclusive" : "Shared") +
                " \u00b7 " + (systemLevel ? "System volume" : "Level set on the DAC / amplifier"),
            in.exclusiveActive};
        // Sharing the device rules out bit-perfect playback whatever the cause; hogRefused only
        // selects which explanation is given.
        if (!in.exclusiveActive) {
            path.reasons.push_back(in.hogRefused
                                       ? "Another app has exclusive access to the device"
                                       : "Shared mode: the system can mix other sounds in");
        }
        // These transports clear the flag even when exclusive mode is active, since the change
        // happens in the link to the device.
        if (route.transport == "Bluetooth") {
            path.reasons.push_back("Bluetooth re-encodes the audio (lossy)");
            device.lossless = false;
        } else if (route.transport == "AirPlay") {
            path.reasons.push_back("AirPlay sends 16-bit / 44.1 kHz lossless (ALAC)");
            device.lossless = false;
        }
        path.nodes.push_back(std::move(device));
    } else {
        // Nothing plays: no stage to vouch for, so never "bit-perfect".
        path.reasons.push_back("No output device");
    }
    // Only the reasons decide the verdict, not the nodes' lossless flags. A new stage that alters
    // the audio must therefore add a reason as well as clear its flag.
    path.bitPerfect = path.reasons.empty();
    return path;
}

nlohmann::ordered_json toJson(const SignalPath& path) {
    // Starting from an explicit array makes an empty path serialise as [] and not null, which
    // signalPathFromJson would reject. The ordered type keeps keys in the order they are inserted.
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    for (const auto& node : path.nodes) {
        nlohmann::ordered_json object;
        object["kind"] = node.kind;
        object["title"] = node.title;
        object["detail"] = node.detail;
        object["lossless"] = node.lossless;
        nodes.push_back(std::move(object));
    }
    nlohmann::ordered_json json;
    json["nodes"] = std::move(nodes);
    json["bitPerfect"] = path.bitPerfect;
    json["reasons"] = path.reasons;
    return json;
}

// Reads what toJson writes, all or nothing: the first bad element returns an error and the partly
// filled path is dropped. Unknown keys are ignored, and bitPerfect is taken as stated, not derived
// again from the reasons.
std::expected<SignalPath, std::string> signalPathFromJson(const nlohmann::json& json) {
    // Gives null when the value is not an object, the key is absent or the type check fails, so
    // callers need one test for all three. The pointer refers into the caller's JSON and nothing
    // is copied.
    auto member = [](const nlohmann::json& object, const char* key,
                     auto check) -> const nlohmann::json* {
        if (!object.is_object()) return nullptr;
        const auto found = object.find(key);
        if (found == object.end() || !check(*found)) return nullptr;
        return &*found;
    };
    const auto isString = [](const nlohmann::json& v) { return v.is_string(); };
    const auto isBool = [](const nlohmann::json& v) { return v.is_boolean(); };
    const auto isArray = [](const nlohmann::json& v) { return v.is_array(); };

    const auto* nodes = member(json, "nodes", isArray);
    const auto* bitPerfect = member(json, "bitPerfect", isBool);
    const auto* reasons = member(json, "reasons", isArray);
    // A key that is present with the wrong type ends up here too.
    if (!nodes || !bitPerfect || !reasons) return std::unexpected("signal path: missing key");
    SignalPath path;
    path.bitPerfect = bitPerfect->get<bool>();
    for (const auto& node : *nodes) {
        const auto* kind = member(node, "kind", isString);
        const auto* title = member(node, "title", isString);
        const auto* detail = member(node, "detail", isString);
        const auto* lossless = member(node, "lossless", isBool);
        if (!kind || !title || !detail || !lossless)
            return std::unexpected("signal path: bad node");
        path.nodes.push_back({kind->get<std::string>(), title->get<std::string>(),
                              detail->get<std::string>(), lossless->get<bool>()});
    }
    for (const auto& reason : *reasons) {
        if (!reason.is_string()) return std::unexpected("signal path: bad reason");
        path.reasons.push_back(reason.get<std::string>());
    }
    return path;
}

}  // namespace quillet::playback
