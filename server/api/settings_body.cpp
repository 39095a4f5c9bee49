#include "server/api/settings_body.hpp"

namespace quillet::api {

catalogue::Settings SettingsChanges::to_settings() const {
    catalogue::Settings settings;
    if (const json::Value::Object* members = object.as_object()) {
        // The members are sorted with repeated keys folded, so each key comes once.
        for (const auto& [key, value] : *members)
            settings.insert_or_assign(key, value);
    }
    return settings;
}

}  // namespace quillet::api
