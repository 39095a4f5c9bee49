#include "server/api/settings_body.hpp"

#include <nlohmann/json.hpp>

namespace quillet::api {

catalogue::Settings SettingsChanges::to_settings() const {
    catalogue::Settings settings;
    if (const json::Value::Object* members = object.as_object()) {
        // The members are sorted with repeated keys folded, so each key comes once. A value
        // that our reader took is valid JSON text for the catalogue's JSON library too.
        for (const auto& [key, value] : *members) {
            settings.insert_or_assign(key, nlohmann::json::parse(json::to_string(value)));
        }
    }
    return settings;
}

}  // namespace quillet::api
