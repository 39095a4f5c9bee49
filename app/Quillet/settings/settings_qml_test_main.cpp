// Runs the QML test cases of the settings window: the equaliser editor on a value of its own, and
// the tabs on an app model whose player plays on a fake audio system. The test cases reach them
// through the singleton `Harness` of the module SettingsTest.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QtPlugin>
#include <QtQuickTest>
#include <memory>

#include "app/Quillet/settings/audio_settings_model.hpp"
#include "app/Quillet/settings/eq_editor_model.hpp"
#include "app/Quillet/settings/library_settings_model.hpp"
#include "app/Quillet/settings/settings_app_fixture.hpp"
#include "app/Quillet/settings/settings_window_model.hpp"
#include "app/QuilletUI/connection_counter_fixture.hpp"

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

    // A fresh app model; the tab models made afterwards work on it.
    Q_INVOKABLE void newApp() {
        window_.reset();
        library_.reset();
        audio_.reset();
        app_ = std::make_unique<app::testing::SettingsApp>();
    }
    // Ends the app model while the application still runs.
    void shutdown() {
        window_.reset();
        library_.reset();
        audio_.reset();
        app_.reset();
    }
    Q_INVOKABLE quillet::app::AudioSettingsModel* audioSettings() {
        audio_ = std::make_unique<app::AudioSettingsModel>(app_->model());
        QQmlEngine::setObjectOwnership(audio_.get(), QQmlEngine::CppOwnership);
        return audio_.get();
    }
    // The Library tab; this computer's address reads as `address` (none when empty).
    Q_INVOKABLE quillet::app::LibrarySettingsModel* librarySettings(const QString& address) {
        std::optional<std::string> value;
        if (!address.isEmpty()) value = address.toStdString();
        library_ =
            std::make_unique<app::LibrarySettingsModel>(app_->model(), [value] { return value; });
        QQmlEngine::setObjectOwnership(library_.get(), QQmlEngine::CppOwnership);
        return library_.get();
    }
    Q_INVOKABLE quillet::app::SettingsWindowModel* settingsWindow() {
        window_ = std::make_unique<app::SettingsWindowModel>(app_->model());
        QQmlEngine::setObjectOwnership(window_.get(), QQmlEngine::CppOwnership);
        return window_.get();
    }
    Q_INVOKABLE bool connectApp() { return app_->connect(); }
    // A listening socket on 127.0.0.1 that counts who connects to it.
    Q_INVOKABLE quillet::ui::testing::ConnectionCounter* listener() {
        return new ui::testing::ConnectionCounter(this);
    }
    Q_INVOKABLE bool discover(const QString& name, const QString& url) {
        return app_->discover({{.name = name, .url = QUrl(url)}});
    }
    // "local", or "remote <name> <url>".
    Q_INVOKABLE QString source() const {
        const auto* remote = app_->model().source().remote();
        return remote ? QStringLiteral("remote %1 %2").arg(remote->name, remote->url.toString())
                      : QStringLiteral("local");
    }
    Q_INVOKABLE bool allowRemote() const { return app_->model().allowRemote(); }
    Q_INVOKABLE int launches() const { return int(app_->launcher->requests.size()); }
    // The targets of the POST requests the server got, in order.
    Q_INVOKABLE QStringList posts() const {
        QStringList targets;
        for (const auto& request : app_->http.requests())
            if (request.method == "POST") targets << QString::fromUtf8(request.target);
        return targets;
    }

    Q_INVOKABLE QString playerDeviceUID() const {
        return QString::fromStdString(app_->player->deviceUID().value_or("none"));
    }
    // The player's ReplayGain choice for a device: "on", "off" or "automatic".
    Q_INVOKABLE QString replayGainChoice(const QString& uid) const {
        const auto& overrides = app_->player->replayGainOverrides();
        const auto found = overrides.find(uid.toStdString());
        if (found == overrides.end()) return QStringLiteral("automatic");
        return found->second ? QStringLiteral("on") : QStringLiteral("off");
    }
    Q_INVOKABLE bool playerExclusive() const { return app_->player->exclusive(); }
    Q_INVOKABLE double playerEQGain(int band) const {
        return app_->player->eq().*app::eq_graph::bands()[std::size_t(band)].gain;
    }
    Q_INVOKABLE bool playerEQEnabled() const { return app_->player->eq().enabled; }
    // Changes the player's equaliser as another window would.
    Q_INVOKABLE void setPlayerEQ(bool enabled, double low, double mid, double high) {
        app_->player->setEQ(playback::EQSettings::make(enabled, low, mid, high));
    }

  private:
    std::unique_ptr<app::testing::SettingsApp> app_ = std::make_unique<app::testing::SettingsApp>();
    std::unique_ptr<app::AudioSettingsModel> audio_;
    std::unique_ptr<app::LibrarySettingsModel> library_;
    std::unique_ptr<app::SettingsWindowModel> window_;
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
    void cleanupTestCase() { harness_->shutdown(); }

  private:
    std::unique_ptr<Harness> harness_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(quillet_app_settings, Setup)

#include "settings_qml_test_main.moc"
