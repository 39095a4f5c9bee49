// Runs the QML test cases of the album, artist and genre pages and of the focus editor against a
// local stub server. The test cases reach it through the singleton `Harness` of the module
// AlbumsTest, which also stands in for the app model's change signals.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QtPlugin>
#include <QtQuickTest>

#include "app/Quillet/library/album_list_model.hpp"
#include "app/Quillet/library/albums_page_model.hpp"
#include "app/Quillet/library/artists_page_model.hpp"
#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/genre_page_model.hpp"
#include "app/Quillet/library/genres_page_model.hpp"
#include "app/Quillet/shell/focus_popover_model.hpp"
#include "app/QuilletKit/types/coding.hpp"
#include "app/QuilletUI/qml_test_setup_fixture.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet;

class Harness : public QObject {
    Q_OBJECT
    Q_PROPERTY(int requestCount READ requestCount)
    Q_PROPERTY(int playCount READ playCount)
    Q_PROPERTY(int infoCount READ infoCount)
    Q_PROPERTY(QString focusText READ focusText)

  public:
    int requestCount() const { return int(library_.link.stub.requests().size()); }
    int playCount() const { return int(library_.plays.size()); }
    int infoCount() const { return int(library_.albumInfoTargets.size()); }
    // The focus as the query items it sends ("" when it filters nothing).
    QString focusText() const {
        QStringList items;
        for (const auto& [name, value] : library_.focusValue.items())
            if (name != "offset" && name != "limit")
                items << QString::fromStdString(name + "=" + value);
        return items.join('&');
    }

    // Answers `method` on `path` with `status` and `body` from now on.
    Q_INVOKABLE void reply(const QString& method, const QString& path, int status,
                           const QString& body) {
        library_.link.stub.on(method.toUtf8(), path.toUtf8(), {status, body.toUtf8()});
    }
    // "METHOD target" of request `index`.
    Q_INVOKABLE QString request(int index) const {
        const auto& request = library_.link.stub.requests().at(std::size_t(index));
        return QString::fromUtf8(request.method + ' ' + request.target);
    }
    Q_INVOKABLE qint64 infoAlbumId(int index) const {
        return library_.albumInfoTargets.at(std::size_t(index))->id;
    }
    Q_INVOKABLE int playedTrackCount(int index) const {
        return int(library_.plays.at(std::size_t(index)).tracks.size());
    }

    // The app model's change signals.
    Q_INVOKABLE void bumpLibraryVersion() {
        ++library_.libraryVersionValue;
        emit libraryVersionChanged();
    }
    Q_INVOKABLE void clearFocus() {
        library_.setFocus({});
        emit focusChanged();
    }
    Q_INVOKABLE void setFocusFolder(const QString& folder) {
        kit::ListQuery focus;
        focus.folder = folder.toStdString();
        library_.setFocus(focus);
        emit focusChanged();
    }

    Q_INVOKABLE void setFocusGenres(const QStringList& genres) {
        kit::ListQuery focus;
        for (const auto& genre : genres)
            focus.genres.push_back(genre.toStdString());
        library_.setFocus(focus);
        emit focusChanged();
    }

    Q_INVOKABLE quillet::app::AlbumsPageModel* albumsPage() {
        return kept(new app::AlbumsPageModel(library_, this));
    }
    Q_INVOKABLE quillet::app::ArtistsPageModel* artistsPage() {
        return kept(new app::ArtistsPageModel(library_, this));
    }
    Q_INVOKABLE quillet::app::GenresPageModel* genresPage() {
        return kept(new app::GenresPageModel(library_, this));
    }
    Q_INVOKABLE quillet::app::GenrePageModel* genrePage(const QString& name) {
        return kept(new app::GenrePageModel(library_, name, this));
    }
    Q_INVOKABLE quillet::app::FocusPopoverModel* focusEditor() {
        return kept(new app::FocusPopoverModel(library_, this));
    }
    // An album list of the albums in `pageJson` (an album page's JSON).
    Q_INVOKABLE quillet::app::AlbumListModel* albumList(const QString& pageJson) {
        auto* albums = kept(new app::AlbumListModel(library_, this));
        albums->setAlbums(
            kit::decode_json<kit::schemas::AlbumPage>(pageJson.toStdString()).value().items);
        return albums;
    }

  signals:
    void libraryVersionChanged();
    void focusChanged();

  private:
    template <class T>
    T* kept(T* object) {
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        return object;
    }

    app::testing::FakeLibraryActions library_;
};

class Setup : public ui::testing::QmlTestSetup {
    Q_OBJECT
  public:
    Setup() : QmlTestSetup("AlbumsTest", [] { return std::make_unique<Harness>(); }) {}
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(quillet_app_albums, Setup)

#include "albums_qml_test_main.moc"
