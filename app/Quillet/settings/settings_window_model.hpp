#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "app/Quillet/editors/acoustid_key_field_model.hpp"
#include "app/Quillet/settings/audio_settings_model.hpp"
#include "app/Quillet/settings/library_settings_model.hpp"

namespace quillet::app {

class AppModel;

// What the settings window shows: the Library tab and the Audio tab, both on the app model. It
// keeps nothing of its own; the app makes one for each opening of the window, so the address
// typed in the Library tab lives only as long as the window.
//
// Thread: the main thread.
class SettingsWindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app with its model")

    Q_PROPERTY(quillet::app::LibrarySettingsModel* library READ library CONSTANT)
    Q_PROPERTY(quillet::app::AudioSettingsModel* audio READ audio CONSTANT)
    // The Library tab's AcoustID key section.
    Q_PROPERTY(quillet::app::AcoustIdKeyFieldModel* acoustIdKey READ acoustIdKey CONSTANT)

  public:
    explicit SettingsWindowModel(AppModel& app, QObject* parent = nullptr);

    LibrarySettingsModel* library() { return &library_; }
    AudioSettingsModel* audio() { return &audio_; }
    AcoustIdKeyFieldModel* acoustIdKey() { return &acoustIdKey_; }

  private:
    LibrarySettingsModel library_;
    AudioSettingsModel audio_;
    AcoustIdKeyFieldModel acoustIdKey_;
};

}  // namespace quillet::app
