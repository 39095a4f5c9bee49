// Runs the QML test cases of the settings window: the equaliser editor on a value of its own.
// The test cases reach it through the singleton `Harness` of the module SettingsTest.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QtPlugin>
#include <QtQuickTest>
#include <memory>

#include "app/Quillet/eq_editor_model.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet;

class Harness : public QObject {
    Q_OBJECT
    Q_PROPERTY(quillet::app::EQEditorModel* eq READ eq CONSTANT)
    Q_PROPERTY(int eqWrites READ eqWrites)

  public:
    app::EQEditorModel* eq() { return &eq_; }
    int eqWrites() const { return eqWrites_; }
    // Sets the bound value as if from elsewhere.
    Q_INVOKABLE void setEQ(bool enabled, double low, double mid, double high) {
        eqValue_ = playback::EQSettings::make(enabled, low, mid, high);
        eq_.boundValueChanged();
    }
    Q_INVOKABLE double eqGain(int band) const {
        return eqValue_.*app::eq_graph::bands()[std::size_t(band)].gain;
    }
    Q_INVOKABLE bool eqEnabled() const { return eqValue_.enabled; }

  private:
    playback::EQSettings eqValue_;
    int eqWrites_ = 0;
    app::EQEditorModel eq_{{.read = [this] { return eqValue_; },
                            .write =
                                [this](const playback::EQSettings& settings) {
                                    eqValue_ = settings;
                                    ++eqWrites_;
                                }}};
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        harness_ = std::make_unique<Harness>();
        qmlRegisterSingletonInstance("SettingsTest", 1, 0, "Harness", harness_.get());
    }

  private:
    std::unique_ptr<Harness> harness_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(quillet_app_settings, Setup)

#include "settings_qml_test_main.moc"
