/*
 * Builds the Library and Audio tab models over the same app model.
 */
#include "app/Quillet/settings_window_model.hpp"

namespace quillet::app {

SettingsWindowModel::SettingsWindowModel(AppModel& app, QObject* parent)
    : QObject(parent), library_(app, this), audio_(app, this) {}

}  // namespace quillet::app
