// A session of use on a large library in the app's main window, with the app's own server behind
// it (bench/app/session_memory.sh makes the library: 20,000 tracks in albums of ten, a cover on
// every album), walked as a person does with the wheel through the X server (xdotool):
//   - the albums page at start;
//   - two wheel notches over the album grid, then the grid scrolled a long way;
//   - the tracks page opened and paged in to 2,500 tracks;
//   - 2,100 of them played, which makes a queue of 2,100 tracks (the tracks' files are not
//     playable, so the zone goes on to the next track a few times a second);
//   - the queue scrolled by the wheel from its top to its end, and back;
//   - the queue cleared and the albums page shown again, then 5 s of rest.
// After each step it prints the app's resident memory and its peak since the start (VmRSS and
// VmHWM of /proc/self/status); for the grid's long scroll, the wheel runs through the queue and
// the queue's clearing with the 5 s after it (when the app gives memory back) also the longest
// time the window did not answer (a thread asks the main thread for an answer every 5 ms), the rows
// the queue made and how often its rows were all replaced meanwhile. The walk is done ROUNDS times
// in the one process.
//
//   quillet_app_session_memory_bench MUSIC_FOLDER DATA_HOME [ROUNDS]
//
// Runs under an X server (Xvfb) as the app does on a desktop; not a test.
#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtPlugin>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/Quillet/library/albums_page_model.hpp"
#include "app/Quillet/library/tracks_page_model.hpp"
#include "app/Quillet/player/queue_panel_model.hpp"
#include "app/Quillet/shell/bench_window_fixture.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/memory_return.hpp"
#include "app/Quillet/shell/process_memory_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "app/QuilletKit/link/zone_command.hpp"

Q_IMPORT_QML_PLUGIN(QuilletPlugin)
Q_IMPORT_QML_PLUGIN(QuilletUIPlugin)

namespace {

using namespace quillet::app;
using namespace std::chrono_literals;
using testing::idle;
using testing::itemsNamed;
using testing::memoryMiB;
using testing::nowMs;
using testing::StallMeter;
using testing::waitUntil;

constexpr int kPagedTracks = 2500;
constexpr int kQueueTracks = 2100;

int countNamed(testing::LiveApp& app, const QString& name) {
    std::vector<QQuickItem*> found;
    itemsNamed(app.window().contentItem(), name, found);
    return int(found.size());
}

// Turns the wheel `notches` times over the centre of `item`, through the X server as a mouse does
// (down for positive counts), a notch every `delayMs`; the app's events are handled meanwhile.
void wheel(testing::LiveApp& app, QQuickItem& item, int notches, int delayMs) {
    const QPoint at = app.window().mapToGlobal(
        item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint());
    QProcess xdotool;
    xdotool.start(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
         QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(std::abs(notches)),
         QStringLiteral("--delay"), QString::number(delayMs),
         notches > 0 ? QStringLiteral("5") : QStringLiteral("4")});
    waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }, 600s);
    // The last notches' events.
    idle(300ms);
}

void report(const char* step) {
    std::printf("  %-44s resident %4.0f MiB, peak %4.0f MiB\n", step, memoryMiB("VmRSS"),
                memoryMiB("VmHWM"));
    std::fflush(stdout);
}

QQuickItem* firstNamed(testing::LiveApp& app, const QString& name) {
    const auto shown = app.visibleItems(name);
    return shown.empty() ? nullptr : shown.front();
}

bool walk(testing::LiveApp& app, StallMeter& stalls) {
    app.main().select(SidebarItem::albums());
    auto* albums = qobject_cast<AlbumsPageModel*>(app.main().page());
    if (albums == nullptr || !waitUntil([&] { return albums->albums()->count() > 0; }, 60s) ||
        !app.settle()) {
        std::fprintf(stderr, "the albums page did not load\n");
        return false;
    }
    idle(2s);
    report("albums page");

    QQuickItem* grid = firstNamed(app, QStringLiteral("albumGrid"));
    if (grid == nullptr) {
        std::fprintf(stderr, "no album grid\n");
        return false;
    }
    wheel(app, *grid, 2, 100);
    testing::imagesSettle(app.window());
    report("two wheel notches over the grid");
    stalls.reset();
    wheel(app, *grid, 200, 15);
    testing::imagesSettle(app.window());
    std::printf("    %s\n", stalls.text().constData());
    report("the grid scrolled 200 notches");

    app.main().select(SidebarItem::tracks());
    auto* tracks = qobject_cast<TracksPageModel*>(app.main().page());
    if (tracks == nullptr || !waitUntil([&] { return tracks->rows()->count() > 0; }, 60s)) {
        std::fprintf(stderr, "the tracks page did not load\n");
        return false;
    }
    QQuickItem* table = firstNamed(app, QStringLiteral("trackRows"));
    while (table != nullptr && tracks->rows()->count() < kPagedTracks &&
           tracks->rows()->count() < tracks->total()) {
        const int had = tracks->rows()->count();
        QMetaObject::invokeMethod(table, "positionViewAtEnd");
        if (!waitUntil([&] { return tracks->rows()->count() > had; }, 30s)) break;
    }
    testing::imagesSettle(app.window());
    idle(1s);
    std::printf("    %d tracks paged in\n", tracks->rows()->count());
    report("tracks page paged in");

    const auto& loaded = tracks->rows()->tracks();
    const std::vector<quillet::kit::schemas::Track> queued(
        loaded.begin(), loaded.begin() + std::min<std::ptrdiff_t>(kQueueTracks, loaded.size()));
    // The library's files are not playable (their rows are made up): this computer's player
    // fails each track and the zone goes on to the next, a few times a second.
    app.model().play(queued, 0);
    QueuePanelModel& queue = *app.main().queuePanel();
    if (!waitUntil([&] { return queue.rows()->count() == int(queued.size()); }, 60s)) {
        std::fprintf(stderr, "the queue did not come\n");
        return false;
    }
    testing::imagesSettle(app.window());
    idle(1s);
    report("a queue of 2,100 tracks");

    QQuickItem* list = firstNamed(app, QStringLiteral("queueList"));
    if (list == nullptr) {
        std::fprintf(stderr, "no queue list\n");
        return false;
    }
    // 2,100 rows of 44 points at 60 points a notch, and a few more.
    const int notches = int(queued.size()) * 44 / 60 + 20;
    // The times the queue's rows were replaced during a run: each takes the view back to its top.
    int resets = 0;
    const auto counting =
        QObject::connect(queue.rows(), &QAbstractItemModel::modelReset, &queue, [&] { ++resets; });
    for (const int direction : {1, -1}) {
        resets = 0;
        stalls.reset();
        const double start = nowMs();
        wheel(app, *list, direction * notches, 8);
        const double took = nowMs() - start;
        testing::imagesSettle(app.window());
        std::printf(
            "    wheel run %s the queue: %d notches in %.1f s, %s, "
            "%d rows made, at %.0f of %.0f, rows replaced %d times\n",
            direction > 0 ? "down" : "up", notches, took / 1000.0, stalls.text().constData(),
            countNamed(app, QStringLiteral("queueRow")), list->property("contentY").toDouble(),
            list->property("contentHeight").toDouble() - list->height(), resets);
        report(direction > 0 ? "the queue scrolled down" : "the queue scrolled up");
    }

    QObject::disconnect(counting);

    stalls.reset();
    queue.clear();
    if (!waitUntil([&] { return queue.rows()->count() == 0; }, 30s)) {
        std::fprintf(stderr, "the queue was not cleared\n");
        return false;
    }
    app.main().select(SidebarItem::albums());
    app.settle();
    idle(5s);
    std::printf("    %s\n", stalls.text().constData());
    report("queue cleared, albums again, 5 s later");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // As the app's main does.
    releaseLargeBlocksAtOnce();
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MUSIC_FOLDER DATA_HOME [ROUNDS]\n", argv[0]);
        return 2;
    }
    const QString music = QString::fromLocal8Bit(argv[1]);
    QProcessEnvironment server;
    server.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromLocal8Bit(argv[2]));
    server.insert(QStringLiteral("SPDLOG_LEVEL"), QStringLiteral("warn"));
    const int rounds = argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 2;

    testing::LiveApp app(server, true, quillet::playback::testing::usbConverter(), music);
    MemoryReturn memoryReturn(app.model(), app.main());
    if (!app.start()) return 1;
    std::printf("window %dx%d\n", app.window().width(), app.window().height());
    StallMeter stalls;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("walk %d\n", round);
        if (!walk(app, stalls)) return 1;
    }
    return 0;
}
