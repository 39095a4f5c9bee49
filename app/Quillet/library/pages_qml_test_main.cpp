// Runs the QML test cases of the album, artist, search and For You pages against a local stub
// server. The test cases reach it, and what the pages asked of the app model, through the
// singleton `Harness` of the module PagesTest.
#include <QtQml/qqmlextensionplugin.h>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtPlugin>
#include <QtQuickTest>
#include <chrono>
#include <memory>

#include "app/Quillet/library/album_page_model.hpp"
#include "app/Quillet/library/artist_page_model.hpp"
#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/for_you_page_model.hpp"
#include "app/Quillet/library/search_results_model.hpp"
#include "app/QuilletKit/link/manual_timers_fixture.hpp"
#include "app/QuilletUI/qml_test_setup_fixture.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet;

// The recording app model with its stub server, the pages' view models, and the search pause's
// manual clock.
class Harness : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 libraryVersion READ libraryVersion WRITE setLibraryVersion NOTIFY
                   libraryVersionChanged)
    Q_PROPERTY(int playCount READ playCount)
    Q_PROPERTY(int commandCount READ commandCount)

  public:
    qint64 libraryVersion() const { return actions_.libraryVersionValue; }
    void setLibraryVersion(qint64 version) {
        actions_.libraryVersionValue = version;
        emit libraryVersionChanged();
    }
    int playCount() const { return int(actions_.plays.size()); }
    int commandCount() const { return int(actions_.commands.size()); }

    // Answers `method` on `path` with `status` and `body` from now on.
    Q_INVOKABLE void reply(const QString& method, const QString& path, int status,
                           const QString& body) {
        kit::testing::StubReply answer;
        answer.status = status;
        answer.body = body.toUtf8();
        actions_.link.stub.on(method.toUtf8(), path.toUtf8(), answer);
    }
    // "METHOD target" of the requests whose target starts with `prefix`, in order (the pictures
    // that the pages show are fetched from the same server).
    Q_INVOKABLE QStringList requestsTo(const QString& prefix) const {
        QStringList out;
        for (const auto& request : actions_.link.stub.requests())
            if (request.target.startsWith(prefix.toUtf8()))
                out << QString::fromUtf8(request.method + ' ' + request.target);
        return out;
    }
    // The track ids of play `index`.
    Q_INVOKABLE QVariantList playedIds(int index) const {
        QVariantList ids;
        for (const auto& track : actions_.plays.at(std::size_t(index)).tracks)
            ids << qint64(track.id);
        return ids;
    }
    // The index that play `index` starts at.
    Q_INVOKABLE qint64 playedStart(int index) const {
        return actions_.plays.at(std::size_t(index)).startAt;
    }
    Q_INVOKABLE void advance(int milliseconds) {
        timers_->advance(std::chrono::milliseconds(milliseconds));
    }

    Q_INVOKABLE quillet::app::AlbumPageModel* albumPage(qint64 albumId) {
        return new app::AlbumPageModel(actions_, albumId, this);
    }
    Q_INVOKABLE quillet::app::ArtistPageModel* artistPage(qint64 artistId) {
        return new app::ArtistPageModel(actions_, artistId, this);
    }
    Q_INVOKABLE quillet::app::SearchResultsModel* searchPage(const QString& text) {
        return new app::SearchResultsModel(actions_, text, timers_, this);
    }
    Q_INVOKABLE quillet::app::ForYouPageModel* forYouPage() {
        return new app::ForYouPageModel(actions_, this);
    }

  signals:
    void libraryVersionChanged();

  private:
    app::testing::FakeLibraryActions actions_;
    std::shared_ptr<kit::testing::ManualTimers> timers_ =
        std::make_shared<kit::testing::ManualTimers>();
};

class Setup : public ui::testing::QmlTestSetup {
  public:
    Setup() : QmlTestSetup("PagesTest", [] { return std::make_unique<Harness>(); }) {}
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(quillet_app_pages, Setup)

#include "pages_qml_test_main.moc"
