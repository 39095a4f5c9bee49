/*
 * Builds the window's section models over one app model; the key field gets the current source
 * through a callback.
 */
#include "app/Quillet/settings/settings_window_model.hpp"

#include "app/Quillet/shell/app_model.hpp"

namespace quillet::app {

SettingsWindowModel::SettingsWindowModel(AppModel& app, QObject* parent)
    : QObject(parent),
      library_(app, this),
      audio_(app, this),
      acoustIdKey_(
          app, [&app] { return app.source(); }, this) {}

}  // namespace quillet::app
