// Runs the QML test cases of the player views over a real app model: the test cases send zone
// states through the singleton `Harness` of the module PlayerTest and read the zone commands
// that reached the stub WebSocket server.
#include <QtQml/qqmlextensionplugin.h>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QStringList>
#include <QtPlugin>
#include <QtQuickTest>
#include <chrono>
#include <memory>

#include "app/Quillet/player/output_menu_model.hpp"
#include "app/Quillet/player/player_bar_model.hpp"
#include "app/Quillet/player/player_views_fixture.hpp"
#include "app/Quillet/player/queue_panel_model.hpp"
#include "app/Quillet/player/signal_path_view_model.hpp"
#include "app/Quillet/player/zone_picker_model.hpp"
#include "app/QuilletKit/types/coding.hpp"
#include "app/QuilletUI/connection_counter_fixture.hpp"
#include "app/QuilletUI/qml_test_setup_fixture.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet;

class Harness : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ownId READ ownId CONSTANT)

  public:
    Harness() { connected_ = rig_.connect(); }

    QString ownId() const { return QString::fromStdString(rig_.ownId()); }
    Q_INVOKABLE bool connected() const { return connected_; }

    // A zone state as the server sends it (a JSON record).
    Q_INVOKABLE void zoneState(const QString& json) {
        rig_.model().handle(kit::events::ZoneState{
            kit::decode_json<kit::schemas::ZoneState>(json.toStdString()).value()});
    }
    Q_INVOKABLE void select(const QString& zoneId) {
        rig_.model().setSelectedZoneId(zoneId.isEmpty() ? std::nullopt
                                                        : std::optional(zoneId.toStdString()));
    }
    Q_INVOKABLE QString selectedZoneId() {
        return QString::fromStdString(rig_.model().selectedZoneId().value_or(""));
    }

    // The zone commands so far, each as compact JSON without "type".
    Q_INVOKABLE QStringList commands() const {
        QStringList result;
        for (const auto& command : rig_.zoneCommands())
            result << QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact));
        return result;
    }

    // The bar on the harness's clock: `advance` moves it, `release` lets a scrub go.
    Q_INVOKABLE quillet::app::PlayerBarModel* bar() {
        now_ = rig_.model().zoneReceivedAt();
        return new app::PlayerBarModel(rig_.model(),
                                       {.now = [this] { return now_; },
                                        .tickEvery = std::nullopt,
                                        .afterRelease =
                                            [this](std::function<void()> release) {
                                                releases_.push_back(std::move(release));
                                            }},
                                       this);
    }
    Q_INVOKABLE quillet::app::ZonePickerModel* zonePicker() {
        return new app::ZonePickerModel(rig_.model(), this);
    }
    Q_INVOKABLE quillet::app::OutputMenuModel* outputMenu() {
        return new app::OutputMenuModel(rig_.model(), this);
    }
    Q_INVOKABLE quillet::app::SignalPathViewModel* signalPath() {
        return new app::SignalPathViewModel(rig_.model(), this);
    }
    Q_INVOKABLE quillet::app::QueuePanelModel* queuePanel() {
        return new app::QueuePanelModel(rig_.model(), this);
    }
    // Serves the queue (a JSON record without zone id and version) as the own zone's and tells
    // the model it changed; the model holds it once `queueVersion()` gives the returned version.
    Q_INVOKABLE qint64 setQueue(const QString& json) {
        auto queue = kit::decode_json<kit::schemas::Queue>(json.toStdString()).value();
        queue.zoneId = rig_.ownId();
        queue.version = ++queueVersion_;
        kit::testing::StubReply reply;
        reply.body = QByteArray::fromStdString(kit::encode_json(queue));
        rig_.http.on("GET", QByteArray::fromStdString("/api/zones/" + rig_.ownId() + "/queue"),
                     reply);
        rig_.model().handle(
            kit::events::QueueChanged{.zoneId = rig_.ownId(), .version = queue.version});
        return queue.version;
    }
    Q_INVOKABLE qint64 queueVersion() {
        const auto& queue = rig_.model().queue();
        return queue ? queue->version : -1;
    }
    // An output device with this name beside the USB converter, until `unplugDevice`.
    Q_INVOKABLE void plugDevice(const QString& name) {
        plugged_ = rig_.plugDevice(name.toStdString());
    }
    Q_INVOKABLE void unplugDevice() {
        if (plugged_) rig_.audio.unplug(*plugged_);
        plugged_.reset();
    }
    // A listening socket on 127.0.0.1 that counts who connects to it.
    Q_INVOKABLE quillet::ui::testing::ConnectionCounter* listener() {
        return new ui::testing::ConnectionCounter(this);
    }
    Q_INVOKABLE QString deviceUID() {
        return QString::fromStdString(rig_.player().deviceUID().value_or("(none)"));
    }
    Q_INVOKABLE void advance(int ms) { now_ += std::chrono::milliseconds(ms); }
    Q_INVOKABLE int pendingReleases() const { return int(releases_.size()); }
    Q_INVOKABLE void release() {
        auto releases = std::move(releases_);
        releases_.clear();
        for (auto& release : releases)
            release();
    }

  private:
    app::testing::PlayerViewsRig rig_;
    bool connected_ = false;
    qint64 queueVersion_ = 0;
    std::optional<playback::DeviceId> plugged_;
    std::chrono::system_clock::time_point now_;
    std::vector<std::function<void()>> releases_;
};

class Setup : public ui::testing::QmlTestSetup {
    Q_OBJECT
  public:
    Setup() : QmlTestSetup("PlayerTest", [] { return std::make_unique<Harness>(); }) {}
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(quillet_app_player, Setup)

#include "player_qml_test_main.moc"
