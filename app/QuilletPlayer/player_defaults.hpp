#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quillet::player {

// The player's persistent settings: one JSON object in a file of its own, keeping the types of
// its values. Every change is written at once (to a temporary file renamed over the old one);
// a file that cannot be read counts as empty, and a failed write is logged and otherwise
// ignored. One thread.
class PlayerDefaults {
  public:
    explicit PlayerDefaults(std::filesystem::path file);

    // The value under `key`, or none.
    std::optional<nlohmann::json> value(const std::string& key) const;
    void set(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);

    const std::filesystem::path& file() const { return file_; }

  private:
    void write() const;

    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace quillet::player
