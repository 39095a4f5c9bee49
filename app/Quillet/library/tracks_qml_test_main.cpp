// Runs the QML test cases of the track table, the track list and their menus. The test cases
// reach the recording app model and its stub server through the singleton `Harness` of the
// module TracksTest.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QVariantList>
#include <QtPlugin>
#include <QtQuickTest>
#include <memory>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/playlist_page_model.hpp"
#include "app/Quillet/library/smart_list_page_model.hpp"
#include "app/Quillet/library/track_rows_model.hpp"
#include "app/Quillet/library/tracks_page_model.hpp"
#include "app/QuilletKit/types/coding.hpp"
#include "app/QuilletUI/qml_test_setup_fixture.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet;

class Harness : public QObject {
    Q_OBJECT
    Q_PROPERTY(int requestCount READ requestCount)

  public:
    int requestCount() const { return int(actions_.link.stub.requests().size()); }

    // Answers `method` on `path` with `status` and `body` from now on.
    Q_INVOKABLE void reply(const QString& method, const QString& path, int status,
                           const QString& body) {
        actions_.link.stub.on(method.toUtf8(), path.toUtf8(), {status, body.toUtf8()});
    }
    // "METHOD target" of request `index`.
    Q_INVOKABLE QString request(int index) const {
        const auto& request = actions_.link.stub.requests().at(std::size_t(index));
        return QString::fromUtf8(request.method + ' ' + request.target);
    }

    // Rows of the tracks given as a JSON array of track records.
    Q_INVOKABLE quillet::app::TrackRowsModel* rows(const QString& tracksJson) {
        auto* rows = new app::TrackRowsModel(actions_, this);
        rows->setTracks(
            kit::decode_json<std::vector<kit::schemas::Track>>(tracksJson.toStdString()).value());
        return rows;
    }

    Q_INVOKABLE quillet::app::TracksPageModel* tracksPage() {
        return new app::TracksPageModel(actions_, this);
    }
    Q_INVOKABLE quillet::app::SmartListPageModel* smartPage() {
        return new app::SmartListPageModel(actions_, kit::SmartList::mostPlayed, this);
    }
    Q_INVOKABLE quillet::app::PlaylistPageModel* playlistPage(qint64 id) {
        return new app::PlaylistPageModel(
            actions_, id, [](const app::SidebarItem&) {}, this);
    }
    // The app model's library counter and the focus filter's sample rates.
    Q_INVOKABLE void setLibraryVersion(qint64 version) { actions_.libraryVersionValue = version; }
    Q_INVOKABLE void setFocusSampleRate(qint64 rate) { actions_.focusValue.sampleRates = {rate}; }

    // The zone plays (or holds) the track with this id; none for a negative id.
    Q_INVOKABLE void setZone(qint64 trackId, bool playing) {
        if (trackId < 0) return actions_.changeZone(std::nullopt, false);
        kit::schemas::ZoneState zone;
        zone.currentTrack.emplace().id = trackId;
        actions_.changeZone(zone, playing);
    }

    // The track ids and start index of each play request, as [[ids...], startAt] pairs.
    Q_INVOKABLE QVariantList plays() const {
        QVariantList result;
        for (const auto& play : actions_.plays) {
            QVariantList ids;
            for (const auto& track : play.tracks)
                ids << QVariant::fromValue<qint64>(track.id);
            result << QVariant(QVariantList{ids, QVariant::fromValue<qint64>(play.startAt)});
        }
        return result;
    }
    Q_INVOKABLE QVariantList favoriteToggles() const {
        QVariantList ids;
        for (const auto& track : actions_.favoriteToggles)
            ids << QVariant::fromValue<qint64>(track.id);
        return ids;
    }
    Q_INVOKABLE qint64 playlistsVersion() const { return actions_.playlistsVersionValue; }

  private:
    app::testing::FakeLibraryActions actions_;
};

class Setup : public ui::testing::QmlTestSetup {
    Q_OBJECT
  public:
    Setup() : QmlTestSetup("TracksTest", [] { return std::make_unique<Harness>(); }) {}
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(quillet_app_tracks, Setup)

#include "tracks_qml_test_main.moc"
