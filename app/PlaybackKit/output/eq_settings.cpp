/*
 * Clamps, judges, measures and stores the three-band setting. The two measurements build the same
 * filter chain as the renderer and read its response, so a drawn curve matches what is heard. The
 * JSON functions check types but not ranges; a caller that needs the limits goes through `make`.
 */
#include "app/PlaybackKit/output/eq_settings.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/PlaybackKit/output/biquad.hpp"

namespace quillet::playback {

EQSettings EQSettings::make(bool enabled, double low, double mid, double high) {
    return {enabled, std::clamp(low, kMinDB, kMaxDB), std::clamp(mid, kMinDB, kMaxDB),
            std::clamp(high, kMinDB, kMaxDB)};
}

bool EQSettings::isFlat() const {
    // The bounds are exclusive: 0.04 is flat, 0.05 is not.
    return std::abs(low) < 0.05 && std::abs(mid) < 0.05 && std::abs(high) < 0.05;
}

double EQSettings::responseDB(double hz, double sampleRate) const {
    EQChain chain = buildChain(*this, sampleRate);
    // Without the cut a boosted curve would be drawn above the level that is played.
    applyHeadroomCut(chain, sampleRate);
    return 20.0 * std::log10(Biquad::magnitude(chain, hz, sampleRate));
}

double EQSettings::headroomDB(double sampleRate) const {
    // A peak magnitude of 0 has no finite logarithm and gives minus infinity.
    return 20.0 * std::log10(Biquad::peakMagnitude(buildChain(*this, sampleRate), sampleRate));
}

nlohmann::json toJson(const EQSettings& settings) {
    return {{"enabled", settings.enabled},
            {"low", settings.low},
            {"mid", settings.mid},
            {"high", settings.high}};
}

// Reports the first problem found, in the order object, "enabled", "low", "mid", "high". Unknown
// keys are ignored, and whole numbers are accepted as gains.
std::expected<EQSettings, std::string> eqSettingsFromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::unexpected("expected an object");
    const auto enabled = json.find("enabled");
    if (enabled == json.end() || !enabled->is_boolean()) {
        return std::unexpected("\"enabled\" must be a boolean");
    }
    EQSettings settings;
    settings.enabled = enabled->get<bool>();
    // Pairs each key with the field it fills; a failure part of the way returns the error and
    // drops the fields already read.
    for (auto [key, field] : {std::pair{"low", &settings.low}, std::pair{"mid", &settings.mid},
                              std::pair{"high", &settings.high}}) {
        const auto value = json.find(key);
        if (value == json.end() || !value->is_number()) {
            return std::unexpected(std::string("\"") + key + "\" must be a number");
        }
        *field = value->get<double>();
    }
    return settings;
}

}  // namespace quillet::playback
