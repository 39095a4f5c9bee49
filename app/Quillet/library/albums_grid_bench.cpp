// Opens the albums page of a running server in a window and reports, one figure a line:
//   - the time from opening the page to the first painted frame that shows album cards;
//   - the frames dropped while the grid scrolls from top to bottom at a steady speed (a frame
//     counts as dropped for every 60 Hz interval beyond the first that passed between two
//     painted frames);
//   - the resident memory after the scroll, and its peak.
//
//   quillet_app_albums_grid_bench BASE_URL [PIXELS_PER_SECOND]
//
// Run by bench/app/albums_grid.sh under Xvfb; not a test.
#include <QtQml/qqmlextensionplugin.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtPlugin>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/Quillet/library/albums_page_model.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/shell/process_memory_fixture.hpp"
#include "app/QuilletKit/link/rest_session.hpp"

// Static QML plugins have to be imported by name in the executable, or the engine cannot load the
// modules that the page's import statement asks for.
Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet;

// The page's view of the app: the server, and nothing that plays or edits.
class ServerOnly : public app::LibraryActions {
  public:
    explicit ServerOnly(const QUrl& base) : server_(base, std::make_shared<kit::RestSession>()) {}

    const kit::QuilletServer& server() const override { return server_; }
    void play(const std::vector<kit::schemas::Track>&, std::int64_t) override {}
    void enqueue(const std::vector<kit::schemas::Track>&, bool) override {}
    void toggleFavorite(const kit::schemas::Track&) override {}
    void command(const kit::ZoneCommand&) override {}
    void setTagTarget(std::optional<app::TagTarget>) override {}
    void setAlbumInfoTarget(std::optional<app::AlbumInfoTarget>) override {}
    const kit::ListQuery& focus() const override { return focus_; }
    // A constant version means the page's load key can change only through the focus or the sort,
    // so further refreshes do not reload the list during the measurement.
    qint64 libraryVersion() const override { return 0; }
    void setFocus(const kit::ListQuery& focus) override { focus_ = focus; }
    qint64 playlistsVersion() const override { return 0; }
    void setPlaylistsVersion(qint64) override {}
    void refreshLibrary() override {}
    const kit::schemas::ZoneState* zone() const override { return nullptr; }
    bool isPlaying() const override { return false; }
    void followZone(QObject*, std::function<void()>) override {}
    void alert(const QString&, const QString&) override {}

  private:
    kit::QuilletServer server_;
    kit::ListQuery focus_;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BASE_URL [PIXELS_PER_SECOND]\n", argv[0]);
        return 2;
    }
    // Speed in content pixels per second. At the default of 6000, a scroll distance of 60000
    // pixels takes ten seconds.
    const double speed = argc > 2 ? std::atof(argv[2]) : 6000.0;

    ServerOnly actions(QUrl(QString::fromUtf8(argv[1])));
    app::AlbumsPageModel albumsPage(actions);
    QObject appSignals;

    QQuickWindow window;
    window.resize(1280, 800);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // The page is built from inline source, so the address passed with it serves as the base for
    // relative references and as the name in error messages.
    component.setData("import Quillet\nAlbumsPage {}",
                      QUrl(QStringLiteral("qrc:/bench/AlbumsPage.qml")));
    if (component.isError()) {
        std::fprintf(stderr, "the page did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }

    QElapsedTimer clock;
    // Started before the window is shown and the page is created, so the opening time includes
    // building the page, loading the albums and painting them.
    clock.start();
    window.show();
    // The properties are passed at creation rather than set afterwards, so the page has its model
    // from the outset.
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("albumsPage"), QVariant::fromValue(&albumsPage)},
         {QStringLiteral("app"), QVariant::fromValue(&appSignals)}}));
    auto* page = qobject_cast<QQuickItem*>(root.get());
    if (!page) {
        std::fprintf(stderr, "the page did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    // This sets the visual parent only; root still owns the page and, being declared after the
    // window and the engine, is destroyed before them.
    page->setParentItem(window.contentItem());
    page->setSize(window.size());
    // The scroll relies on the QML item keeping this object name and on its contentY and
    // contentHeight properties.
    auto* grid = page->findChild<QQuickItem*>(QStringLiteral("albumGrid"));

    qint64 firstGridMs = -1;
    double scrollStartMs = 0;
    std::vector<double> frameTimes;
    bool scrolling = false;
    // With the window as context the handler runs on the window's thread, even when a render
    // thread emits the signal, so the variables it shares with main need no lock.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (firstGridMs < 0) {
            // Frames painted before the list has arrived show no cards, so they do not end the
            // opening time.
            if (albumsPage.albums()->count() == 0) return;
            firstGridMs = qint64(now);
            std::printf("albums: %d\n", albumsPage.albums()->count());
            std::printf("opening to the first painted grid: %lld ms\n", firstGridMs);
            // Let the grid settle, then scroll at a steady speed from the frame times.
            QTimer::singleShot(500, &window, [&] {
                scrolling = true;
                scrollStartMs = double(clock.nsecsElapsed()) / 1e6;
                // Asks for a frame, because an idle window paints none and the handler that moves
                // the grid would not be called.
                window.update();
            });
            return;
        }
        if (!scrolling) return;
        frameTimes.push_back(now);
        const double end = grid->property("contentHeight").toDouble() - grid->height();
        // The position follows from the time elapsed, not from a fixed step per frame, so slow
        // frames do not slow the scroll: at 6000 pixels per second, a frame 50 ms after the last
        // moves the grid 300 pixels. The minimum stops it exactly at the bottom.
        const double y = std::min(end, (now - scrollStartMs) * speed / 1000.0);
        grid->setProperty("contentY", y);
        if (y >= end) {
            scrolling = false;
            QTimer::singleShot(0, &application, &QGuiApplication::quit);
            return;
        }
        // Each handled frame asks for the next, which keeps the scroll going until the bottom is
        // reached.
        window.update();
    });

    // Limits the whole run, for instance when no album ever arrives. The non-zero exit code makes
    // main return before it prints the scroll figures.
    QTimer::singleShot(600'000, &application, [&] {
        std::fprintf(stderr, "gave up after 10 minutes\n");
        application.exit(1);
    });
    if (application.exec() != 0) return 1;

    const double interval = 1000.0 / 60.0;
    long dropped = 0;
    double worst = 0;
    for (std::size_t i = 1; i < frameTimes.size(); ++i) {
        const double gap = frameTimes[i] - frameTimes[i - 1];
        worst = std::max(worst, gap);
        // A gap of 16.7 ms rounds to one interval and counts 0, and one of 50 ms rounds to three
        // and counts 2. A gap of 5 ms rounds to none, and the maximum keeps that from subtracting
        // a frame.
        dropped += std::max(0L, std::lround(gap / interval) - 1);
    }
    const double seconds = (frameTimes.back() - frameTimes.front()) / 1000.0;
    std::printf("scroll: %.0f px in %.1f s, %zu frames (%.0f per second), worst gap %.1f ms\n",
                grid->property("contentY").toDouble(), seconds, frameTimes.size(),
                double(frameTimes.size()) / seconds, worst);
    std::printf("frames dropped at 60 Hz: %ld\n", dropped);
    // VmHWM is the highest resident size since the process started, so the peak includes start-up
    // and loading as well as the scroll.
    std::printf("memory after the scroll: %.0f MiB resident, %.0f MiB peak\n",
                app::testing::memoryMiB("VmRSS"), app::testing::memoryMiB("VmHWM"));
    return 0;
}
