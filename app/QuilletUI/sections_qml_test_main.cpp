// Runs the QML test cases of the credits and artist sections against a local stub server. The
// test cases reach it through the singleton `Harness` of the module SectionsTest.
#include <QtQml/qqmlextensionplugin.h>
#include <QStringList>
#include <QtPlugin>
#include <QtQuickTest>
#include <memory>

#include "app/QuilletUI/album_credits_section_model.hpp"
#include "app/QuilletUI/artist_about_section_model.hpp"
#include "app/QuilletUI/qml_test_setup_fixture.hpp"
#include "app/QuilletUI/stub_link_fixture.hpp"

Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet;

// The stub server the sections load from, the sections' view models, and the pages they opened.
class Harness : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList opened READ opened NOTIFY openedChanged)
    Q_PROPERTY(int requestCount READ requestCount)

  public:
    QStringList opened() const { return opened_; }
    int requestCount() const { return int(link_.stub.requests().size()); }

    // Answers `method` on `path` with `status` and `body` from now on.
    Q_INVOKABLE void reply(const QString& method, const QString& path, int status,
                           const QString& body) {
        link_.stub.on(method.toUtf8(), path.toUtf8(), {status, body.toUtf8()});
    }
    // "METHOD target" of request `index`.
    Q_INVOKABLE QString request(int index) const {
        const auto& request = link_.stub.requests().at(std::size_t(index));
        return QString::fromUtf8(request.method + ' ' + request.target);
    }
    Q_INVOKABLE quillet::ui::AlbumCreditsSectionModel* creditsModel(qint64 albumId) {
        return new ui::AlbumCreditsSectionModel(link_.server, albumId, opener(), this);
    }
    Q_INVOKABLE quillet::ui::ArtistAboutSectionModel* aboutModel(qint64 artistId) {
        return new ui::ArtistAboutSectionModel(
            link_.server, artistId, opener(), [] { return QStringLiteral("en"); }, this);
    }

  signals:
    void openedChanged();

  private:
    ui::WebPageOpener opener() {
        return [this](const QUrl& url) {
            opened_ << url.toString();
            emit openedChanged();
        };
    }

    ui::testing::StubLink link_;
    QStringList opened_;
};

class Setup : public ui::testing::QmlTestSetup {
  public:
    Setup() : QmlTestSetup("SectionsTest", [] { return std::make_unique<Harness>(); }) {}
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(quillet_ui_sections, Setup)

#include "sections_qml_test_main.moc"
