#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/PlaybackKit/output/eq_settings.hpp"
#include "app/PlaybackKit/output/output_route.hpp"

namespace quillet::playback {

struct PlayableTrack;

// What happens to the audio between the file and the speaker, stage by stage, and why the chain
// is not bit-perfect when it is not.
struct SignalPath {
    struct Node {
        std::string kind;  // "source", "transport", "decoder", "processing", "output", "device"
        std::string title;
        std::string detail;
        bool lossless = true;
        bool operator==(const Node&) const = default;
    };

    std::vector<Node> nodes;
    bool bitPerfect = true;  // exactly when `reasons` is empty
    std::vector<std::string> reasons;

    bool operator==(const SignalPath&) const = default;
};

// "nodes", "bitPerfect", "reasons" in this order; each node "kind", "title", "detail", "lossless".
nlohmann::ordered_json toJson(const SignalPath& path);
// Every key of both objects is required with its type; other keys are ignored.
std::expected<SignalPath, std::string> signalPathFromJson(const nlohmann::json& json);

// The engine's output state that the path describes.
struct SignalPathInputs {
    EQSettings eq;
    bool hasOutput = false;    // an output is running (started, paused or not, and not failed)
    bool integerMode = false;  // the output runs in 32-bit integer mode
    double outputRate = 0.0;   // the rate the running output really runs at; 0 without one
    // The error of an output that could not start for the track; nothing of it is heard.
    std::optional<std::string> outputError = std::nullopt;
    bool exclusiveActive = false;
    bool hogRefused = false;
    std::optional<OutputRoute> route;  // none without any device
};

// The path of `track` played with the linear ReplayGain factor `gain`.
SignalPath buildSignalPath(const PlayableTrack& track, float gain, const SignalPathInputs& inputs);

}  // namespace quillet::playback
