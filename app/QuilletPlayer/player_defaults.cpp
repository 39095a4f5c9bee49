/*
 * Reads the settings file once, when constructed, and answers value() from memory after that. Each
 * set(), and each remove() that finds its key, writes the whole object back, so changes made to
 * the file from outside in the meantime are overwritten.
 */
#include "app/QuilletPlayer/player_defaults.hpp"

#include <fstream>

#include "core/log/log.hpp"

namespace quillet::player {

PlayerDefaults::PlayerDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::ifstream in(file_);
    if (!in) return;
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object, so
    // values_ stays empty just as it does for an array.
    auto parsed = nlohmann::json::parse(in, nullptr, false);
    if (parsed.is_object()) values_ = std::move(parsed);
}

std::optional<nlohmann::json> PlayerDefaults::value(const std::string& key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return *found;
}

void PlayerDefaults::set(const std::string& key, nlohmann::json value) {
    values_[key] = std::move(value);
    write();
}

void PlayerDefaults::remove(const std::string& key) {
    if (values_.erase(key) > 0) write();
}

void PlayerDefaults::write() const {
    std::error_code error;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), error);
    // Sits beside the real file, so the rename stays within one directory.
    const auto temporary = std::filesystem::path(file_.string() + ".tmp");
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << values_.dump(2) << '\n';
        if (!out) {
            log::get("player")->warn("cannot write player settings {}", temporary.string());
            return;
        }
    }
    std::filesystem::rename(temporary, file_, error);
    if (error)
        log::get("player")->warn("cannot write player settings {}: {}", file_.string(),
                                 error.message());
}

}  // namespace quillet::player
