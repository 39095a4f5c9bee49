#pragma once

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace quillet::playback {

// The user's three-band tone control: a low shelf, a mid peak and a high shelf, each in dB.
struct EQSettings {
    static constexpr double kMinDB = -6.0;
    static constexpr double kMaxDB = 6.0;
    static constexpr double kLowHz = 105.0;
    static constexpr double kMidHz = 1000.0;
    static constexpr double kHighHz = 8000.0;

    bool enabled = false;
    double low = 0.0;
    double mid = 0.0;
    double high = 0.0;

    // A setting with each gain clamped to kMinDB ... kMaxDB.
    static EQSettings make(bool enabled, double low, double mid, double high);
    static EQSettings flat() { return {}; }

    // All three gains within 0.05 dB of 0.
    bool isFlat() const;
    bool isActive() const { return enabled && !isFlat(); }

    // Gain in dB at `hz` of the curve of the three gains after the headroom cut (whether or not
    // the setting is enabled).
    double responseDB(double hz, double sampleRate) const;
    // The peak gain in dB of the uncut curve (minus infinity at 20 Hz or less).
    double headroomDB(double sampleRate) const;

    bool operator==(const EQSettings&) const = default;
};

// JSON form: "enabled", "low", "mid", "high", all four written and required; numbers are taken
// as they are, without clamping.
nlohmann::json toJson(const EQSettings& settings);
std::expected<EQSettings, std::string> eqSettingsFromJson(const nlohmann::json& json);

}  // namespace quillet::playback
