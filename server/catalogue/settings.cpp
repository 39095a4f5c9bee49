#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/hash/blake3.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/settings_json.hpp"

namespace quillet::catalogue {

namespace {

constexpr std::string_view kServerIdKey = "serverId";
constexpr std::string_view kAcoustidKey = "acoustidKey";

// A fresh server id: 32 hex digits of a hash over the time, the process and the data folder.
std::string make_server_id(const std::filesystem::path& data_folder) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
    const std::string seed = fmt::format("{}.{:09}{}{}", seconds.count(), nanos.count(), ::getpid(),
                                         data_folder.string());
    return hash::hex(hash::hash(seed), 32);
}

// The JSON text with each number written "-0" (no fraction, no exponent) made "0": the settings
// have always read that as the integer zero, where the JSON reader takes it as a float.
std::string zeros_without_sign(std::string_view json_text) {
    std::string out;
    out.reserve(json_text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < json_text.size(); ++i) {
        const char c = json_text[i];
        if (in_string) {
            if (c == '\\') {
                out += c;
                out += json_text[++i];  // the text is valid JSON: an escape is never last
                continue;
            }
            in_string = c != '"';
        } else if (c == '"') {
            in_string = true;
        } else if (c == '-' && i + 1 < json_text.size() && json_text[i + 1] == '0' &&
                   (i + 2 == json_text.size() ||
                    std::string_view(".eE").find(json_text[i + 2]) == std::string_view::npos)) {
            continue;
        }
        out += c;
    }
    return out;
}

// A stored value: its JSON (objects in canonical form), or a string of the text as it is when
// that is not JSON. A byte order mark in front of JSON is passed over.
json::Value read_setting(std::string text) {
    std::string_view json_text = text;
    if (json_text.starts_with("\xEF\xBB\xBF")) json_text.remove_prefix(3);
    auto parsed = json::parse_value(json_text);
    if (!parsed) return json::Value(std::move(text));
    if (json_text.find("-0") != std::string_view::npos) {
        parsed = json::parse_value(zeros_without_sign(json_text));
    }
    return parsed->sorted();
}

}  // namespace

Result<Settings> Library::settings() {
    auto db = pool_.read();
    auto statement = db->cached("SELECT key, value FROM settings ORDER BY key");
    if (!statement) return std::unexpected(statement.error());
    auto& stmt = **statement;
    Settings settings;
    for (;;) {
        auto stepped = stmt.step();
        if (!stepped) return std::unexpected(stepped.error());
        if (!*stepped) break;
        sqlite::Row row = stmt.row();
        std::string key = row.text(0);
        std::string value = row.text(1);
        if (auto ok = row.status(); !ok) return std::unexpected(ok.error());
        settings.emplace(std::move(key), read_setting(std::move(value)));
    }
    return settings;
}

Result<void> Library::put_settings(const Settings& changes) {
    auto db = pool_.write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    for (const auto& [key, value] : changes) {
        auto statement = value.is_null()
                             ? db->cached("DELETE FROM settings WHERE key = ?")
                             : db->cached(
                                   "INSERT INTO settings (key, value) VALUES (?, ?) "
                                   "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
        if (!statement) return std::unexpected(statement.error());
        auto bound = value.is_null() ? (*statement)->bind_all(key)
                                     : (*statement)->bind_all(key, setting_json(value));
        if (!bound) return bound;
        if (auto ran = (*statement)->run(); !ran) return ran;
    }
    return transaction->commit();
}

Result<std::string> Library::server_id() {
    auto current = settings();
    if (!current) return std::unexpected(current.error());
    if (auto found = current->find(std::string(kServerIdKey)); found != current->end()) {
        if (const std::string* id = found->second.as_string(); id != nullptr && id->size() >= 16) {
            return *id;
        }
    }
    std::string id = make_server_id(data_folder_);
    if (auto stored = put_settings({{std::string(kServerIdKey), json::Value(id)}}); !stored) {
        return std::unexpected(stored.error());
    }
    return id;
}

std::optional<std::string> Library::acoustid_key() {
    // A variable that is set decides alone, a blank one meaning no key; one that is not UTF-8
    // counts as unset.
    if (const char* env = std::getenv("QUILLET_ACOUSTID_KEY");
        env != nullptr && text::is_valid_utf8(env)) {
        auto key = text::trim(env);
        if (key.empty()) return std::nullopt;
        return std::string(key);
    }
    auto current = settings();
    if (!current) return std::nullopt;
    auto found = current->find(std::string(kAcoustidKey));
    if (found == current->end()) return std::nullopt;
    const std::string* stored = found->second.as_string();
    if (stored == nullptr) return std::nullopt;
    auto key = text::trim(*stored);
    if (key.empty()) return std::nullopt;
    return std::string(key);
}

Result<void> Library::record_play(std::int64_t track_id, std::string_view zone_id,
                                  double completion) {
    completion = std::clamp(completion, 0.0, 1.0);
    auto db = pool_.write_unseen();
    auto statement = db->cached(
        "INSERT INTO play_history (track_id, zone_id, played_at, completion) VALUES (?, ?, ?, ?)");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind_all(track_id, zone_id, db::now(), completion); !bound) {
        return bound;
    }
    return (*statement)->run();
}

}  // namespace quillet::catalogue
