// Runs the QML test cases of the sidebar, its source footer and the playlist page against a local
// stub server. The test cases reach it through the singleton `Harness` of the module SidebarTest.
#include <QtQml/qqmlextensionplugin.h>
#include <QStringList>
#include <QtPlugin>
#include <QtQuickTest>
#include <memory>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/playlist_page_model.hpp"
#include "app/Quillet/shell/sidebar_model.hpp"
#include "app/Quillet/shell/source_footer_model.hpp"
#include "app/QuilletUI/qml_test_setup_fixture.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet;

QString itemText(const app::SidebarItem& item) {
    switch (item.kind()) {
        case app::SidebarItem::Kind::albums:
            return QStringLiteral("albums");
        case app::SidebarItem::Kind::playlist:
            return QStringLiteral("playlist %1").arg(item.playlistId());
        default:
            return QStringLiteral("other");
    }
}

// The stub server the views load from, the app model's recording fake, and the view models.
class Harness : public QObject {
    Q_OBJECT
    Q_PROPERTY(int requestCount READ requestCount)
    Q_PROPERTY(qint64 playlistsVersion READ playlistsVersion WRITE setPlaylistsVersion)
    Q_PROPERTY(qint64 libraryVersion READ libraryVersion WRITE setLibraryVersion)
    Q_PROPERTY(bool connected MEMBER connected_)
    Q_PROPERTY(QStringList switched MEMBER switched_)
    Q_PROPERTY(QStringList selections MEMBER selections_)
    Q_PROPERTY(int playCount READ playCount)

  public:
    int requestCount() const { return int(actions_.link.stub.requests().size()); }
    qint64 playlistsVersion() const { return actions_.playlistsVersionValue; }
    void setPlaylistsVersion(qint64 version) { actions_.playlistsVersionValue = version; }
    qint64 libraryVersion() const { return actions_.libraryVersionValue; }
    void setLibraryVersion(qint64 version) { actions_.libraryVersionValue = version; }
    int playCount() const { return int(actions_.plays.size()); }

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
    Q_INVOKABLE QString requestBody(int index) const {
        return QString::fromUtf8(actions_.link.stub.requests().at(std::size_t(index)).body);
    }
    // The ids of the tracks of play request `index`.
    Q_INVOKABLE QList<qint64> playedIds(int index) const {
        QList<qint64> ids;
        for (const auto& track : actions_.plays.at(std::size_t(index)).tracks)
            ids << track.id;
        return ids;
    }

    Q_INVOKABLE quillet::app::SidebarModel* sidebarModel() {
        auto* model = new app::SidebarModel(
            actions_, [this] { return connected_; }, this);
        connect(model, &app::SidebarModel::selectionChanged, this, [this, model] {
            if (model->selection()) selections_ << itemText(*model->selection());
        });
        return model;
    }
    // Studio is the current source, connected; Den and Studio are on the network.
    Q_INVOKABLE quillet::app::SourceFooterModel* footerModel() {
        kit::schemas::ServerInfo info;
        info.trackCount = 1200;
        info.albumCount = 96;
        const auto studioUrl = QUrl(QStringLiteral("http://10.0.0.2:8840"));
        return new app::SourceFooterModel(
            {app::LibrarySource::remote(QStringLiteral("Studio"), studioUrl),
             app::SourceFooterModel::Connection::connected,
             info,
             {{QStringLiteral("Den"), QUrl(QStringLiteral("http://10.0.0.9:8840")), {}, {}},
              {QStringLiteral("Studio"), studioUrl, {}, {}}}},
            [this](const app::LibrarySource& source) {
                switched_ << (source.remote() ? source.remote()->name : QStringLiteral("local"));
            },
            this);
    }
    Q_INVOKABLE quillet::app::PlaylistPageModel* playlistPage(qint64 id) {
        return new app::PlaylistPageModel(
            actions_, id, [this](const app::SidebarItem& item) { selections_ << itemText(item); },
            this);
    }

  private:
    app::testing::FakeLibraryActions actions_;
    bool connected_ = true;
    QStringList switched_;
    QStringList selections_;
};

class Setup : public ui::testing::QmlTestSetup {
  public:
    Setup() : QmlTestSetup("SidebarTest", [] { return std::make_unique<Harness>(); }) {}
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(quillet_app_sidebar, Setup)

#include "sidebar_qml_test_main.moc"
