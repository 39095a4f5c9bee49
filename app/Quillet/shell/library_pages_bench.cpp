// The heavy pages of a large library in the app's main window, with the app's own server behind
// it (bench/app/library_pages.sh makes the library: 10,000 albums, one artist with 410 of them, one
// genre with 3,333, covers on all, a box set of 300 tracks, an artist on 1,200 tracks of other
// artists' albums). For each step it reports, one line each:
//   - how long until the page was drawn (the first frame after its cards were made), and until
//     its pictures had loaded;
//   - the longest time the window did not answer meanwhile (a thread asks the main thread for an
//     answer every 5 ms: a click made then would have waited as long);
//   - the app's resident memory after it, and its peak during it.
// The steps: the albums page (10,000 albums) opened and its sort changed; the artist page opened,
// the queue panel hidden and shown on it, and the page left for the albums (memory 5 s and 35 s
// later); the genre page (1,000 albums shown) scrolled to its end at a steady speed; a search
// typed at 150 ms a key; the For You page; the box set's page opened and scrolled to its end; the
// page of the artist of many appearances opened and scrolled to its end; then six rounds of
// ordinary use through every page (the memory after each round, and the longest silence;
// QUILLET_BENCH_DETAIL=1 prints each page's); last the tracks page opened and paged in to its
// last track.
//
//   quillet_app_library_pages_bench MUSIC_FOLDER DATA_HOME ARTIST_ID [BOX_SET_ID GUEST_ID]
//
// Runs under an X server (Xvfb) as the app does on a desktop; not a test.
#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtPlugin>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/Quillet/library/albums_page_model.hpp"
#include "app/Quillet/shell/bench_window_fixture.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/process_memory_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"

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

// The top page of the detail column: the last pushed page, or the root page.
QQuickItem* topPage(testing::LiveApp& app) {
    const auto pushed = app.visibleItems(QStringLiteral("routePage"));
    if (!pushed.empty()) return pushed.back();
    const auto root = app.visibleItems(QStringLiteral("rootPage"));
    return root.empty() ? nullptr : root.front();
}

int shownCards(testing::LiveApp& app) {
    QQuickItem* page = topPage(app);
    if (page == nullptr) return 0;
    int shown = 0;
    std::vector<QQuickItem*> cards;
    itemsNamed(page, QStringLiteral("cardButton"), cards);
    for (QQuickItem* card : cards)
        if (card->isVisible() &&
            card->mapRectToScene(card->boundingRect())
                .intersects(QRectF(QPointF(0, 0), QSizeF(app.window().size()))))
            ++shown;
    return shown;
}

int madeCards(testing::LiveApp& app) {
    QQuickItem* page = topPage(app);
    std::vector<QQuickItem*> cards;
    if (page != nullptr) itemsNamed(page, QStringLiteral("cardButton"), cards);
    return int(cards.size());
}

// The track rows made on the top page (of a track list or a track table).
int madeRows(testing::LiveApp& app) {
    QQuickItem* page = topPage(app);
    std::vector<QQuickItem*> rows;
    if (page != nullptr) itemsNamed(page, QStringLiteral("trackRow"), rows);
    return int(rows.size());
}

// The view in which the top page scrolls: its item named "content" when that is a scroll view
// (the view is its child), else the first flickable around that item.
QQuickItem* pageScroller(testing::LiveApp& app) {
    QQuickItem* route = topPage(app);
    auto* item = route != nullptr ? route->property("item").value<QQuickItem*>() : nullptr;
    std::vector<QQuickItem*> views;
    if (item != nullptr) itemsNamed(item, QStringLiteral("content"), views);
    if (views.empty()) return nullptr;
    for (QQuickItem* child : views.front()->childItems())
        if (child->inherits("QQuickFlickable")) return child;
    for (QQuickItem* up = views.front(); up != nullptr; up = up->parentItem())
        if (up->inherits("QQuickFlickable")) return up;
    return nullptr;
}

// Times one step: `act` starts it, `drawn` tells when its page has what it shows; the frames
// are counted from the window.
class Step {
  public:
    Step(testing::LiveApp& app, StallMeter& stalls) : app_(app), stalls_(stalls) {
        QObject::connect(
            &app.window(), &QQuickWindow::frameSwapped, &app.window(),
            [this] { lastFrame_ = nowMs(); }, Qt::DirectConnection);
    }

    void run(const char* name, const std::function<void()>& act, const std::function<bool()>& drawn,
             bool pictures = true) {
        stalls_.reset();
        testing::resetMemoryPeak();
        const double before = memoryMiB("VmRSS");
        const double start = nowMs();
        act();
        const bool made = waitUntil(drawn, 120s);
        const double madeAt = nowMs();
        waitUntil([&] { return lastFrame_.load() > madeAt; }, 10s);
        const double drawnMs = lastFrame_.load() - start;
        double picturesMs = -1;
        if (pictures && testing::imagesSettle(app_.window())) picturesMs = nowMs() - start - 300;
        idle(500ms);
        std::printf(
            "%s: %s in %.0f ms (pictures %.0f ms); window silent at most %.0f ms; "
            "memory %.0f -> %.0f MiB, peak %.0f MiB\n",
            name, made ? "drawn" : "NOT drawn", drawnMs, picturesMs, stalls_.longestMs(), before,
            memoryMiB("VmRSS"), memoryMiB("VmHWM"));
        std::fflush(stdout);
    }

  private:
    testing::LiveApp& app_;
    StallMeter& stalls_;
    std::atomic<double> lastFrame_{0};
};

// Scrolls the grid of the top page to its end at `speed` pixels a second, a step per frame, and
// reports the frames drawn and the longest gap between two.
void scrollToEnd(testing::LiveApp& app, StallMeter& stalls, double speed) {
    QQuickItem* page = topPage(app);
    // The genre page is its grid.
    auto* grid = page != nullptr ? page->property("item").value<QQuickItem*>() : nullptr;
    if (grid == nullptr) {
        std::printf("genre scroll: no grid\n");
        return;
    }
    std::vector<double> frames;
    const double start = nowMs();
    bool done = false;
    auto connection = QObject::connect(&app.window(), &QQuickWindow::afterAnimating, grid, [&] {
        const double now = nowMs();
        frames.push_back(now);
        const double end = grid->property("contentHeight").toDouble() - grid->height();
        const double y = std::min(end, (now - start) * speed / 1000.0);
        grid->setProperty("contentY", y);
        if (y >= end) done = true;
        app.window().update();
    });
    stalls.reset();
    app.window().update();
    waitUntil([&] { return done; }, 300s);
    QObject::disconnect(connection);
    double worst = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        worst = std::max(worst, frames[i] - frames[i - 1]);
    const double seconds = (frames.back() - frames.front()) / 1000.0;
    std::printf(
        "genre scroll: %.0f px in %.1f s, %.0f frames a second, worst gap %.0f ms; "
        "window silent at most %.0f ms; memory %.0f MiB, peak %.0f MiB\n",
        grid->property("contentY").toDouble(), seconds, double(frames.size()) / seconds, worst,
        stalls.longestMs(), memoryMiB("VmRSS"), memoryMiB("VmHWM"));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s MUSIC_FOLDER DATA_HOME ARTIST_ID [BOX_SET_ID GUEST_ID]\n",
                     argv[0]);
        return 2;
    }
    const qint64 boxSet = argc > 5 ? QByteArray(argv[4]).toLongLong() : 0;
    const qint64 guest = argc > 5 ? QByteArray(argv[5]).toLongLong() : 0;
    const QString music = QString::fromLocal8Bit(argv[1]);
    QProcessEnvironment server;
    server.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromLocal8Bit(argv[2]));
    server.insert(QStringLiteral("SPDLOG_LEVEL"), QStringLiteral("warn"));
    const qint64 artist = QByteArray(argv[3]).toLongLong();

    testing::LiveApp app(server, true, quillet::playback::testing::usbConverter(), music);
    QElapsedTimer started;
    started.start();
    if (!app.start()) return 1;
    std::printf("connected and scanned in %.1f s; window %dx%d\n", started.elapsed() / 1000.0,
                app.window().width(), app.window().height());
    auto* albums = qobject_cast<AlbumsPageModel*>(app.main().page());
    if (albums == nullptr || !waitUntil([&] { return albums->albums()->count() > 0; }, 120s)) {
        std::fprintf(stderr, "the albums page did not load\n");
        return 1;
    }
    testing::imagesSettle(app.window());
    std::printf("albums page: %d albums; memory %.0f MiB\n", albums->albums()->count(),
                memoryMiB("VmRSS"));

    StallMeter stalls;
    Step step(app, stalls);

    // The albums page again, from another page: its list is fetched and built anew.
    app.main().select(SidebarItem::genres());
    app.settle();
    AlbumsPageModel* page = nullptr;
    step.run(
        "albums page opened", [&] { app.main().select(SidebarItem::albums()); },
        [&] {
            page = qobject_cast<AlbumsPageModel*>(app.main().page());
            return page != nullptr && page->albums()->count() >= 10000 && shownCards(app) > 0;
        });
    // Sorted anew: drawn once the list in the other order has replaced the first.
    bool replaced = false;
    QObject::connect(page->albums(), &QAbstractItemModel::modelReset, page,
                     [&] { replaced = true; });
    step.run(
        "albums sorted by title", [&] { page->setSort(QStringLiteral("title")); },
        [&] { return replaced && shownCards(app) > 0; });

    // The artist page, the queue panel hidden and shown on it, then back to the albums.
    const double beforeArtist = memoryMiB("VmRSS");
    step.run(
        "artist page opened", [&] { app.main().openArtist(artist); },
        [&] { return app.main().depth() == 1 && shownCards(app) > 0; });
    std::printf("  cards made on the artist page: %d\n", madeCards(app));
    step.run(
        "queue panel hidden", [&] { app.main().setShowQueue(false); },
        [&] { return shownCards(app) > 0; });
    step.run(
        "queue panel shown", [&] { app.main().setShowQueue(true); },
        [&] { return shownCards(app) > 0; });
    step.run(
        "artist page left for the albums", [&] { app.main().goBack(); },
        [&] { return app.main().depth() == 0 && shownCards(app) > 0; }, false);
    idle(5s);
    std::printf("  memory before the artist page %.0f MiB, 5 s after leaving it %.0f MiB",
                beforeArtist, memoryMiB("VmRSS"));
    idle(30s);
    std::printf(", 35 s after %.0f MiB\n", memoryMiB("VmRSS"));

    // The genre of 3,333 albums: the first 1,000 in one grid, scrolled to its end.
    step.run(
        "genre page opened", [&] { app.main().openGenre(QStringLiteral("Genre 1")); },
        [&] { return app.main().depth() == 1 && shownCards(app) > 0; });
    scrollToEnd(app, stalls, 6000);
    app.main().goBack();
    app.settle();

    // A search typed at a steady pace: the window's longest silence after each key until the
    // next, then from the last key until the results are drawn.
    const QString text = QStringLiteral("love");
    std::vector<double> keys;
    step.run(
        "search typed, from the last key",
        [&] {
            for (qsizetype i = 1; i <= text.size(); ++i) {
                stalls.reset();
                app.main().setSearch(text.left(i));
                waitUntil([] { return false; }, 150ms);
                keys.push_back(stalls.longestMs());
            }
            stalls.reset();
        },
        [&] { return app.main().content() == "search" && shownCards(app) > 0; });
    std::printf("  window silent after each key at most:");
    for (const double key : keys)
        std::printf(" %.0f ms", key);
    std::printf("\n");

    app.main().setSearch(QString());
    app.settle();
    std::printf("  track rows made on the search results: ");
    app.main().setSearch(text);
    waitUntil([&] { return shownCards(app) > 0 && madeRows(app) > 0; }, 30s);
    std::printf("%d\n", madeRows(app));
    app.main().setSearch(QString());
    app.settle();

    // The home feed: rows of mix cards and of albums.
    std::vector<QQuickItem*> mixCovers;
    step.run(
        "for you page opened", [&] { app.main().select(SidebarItem::forYou()); },
        [&] { return app.main().content() == "forYou" && !app.visibleItems("section").empty(); });
    if (QQuickItem* feed = topPage(app)) itemsNamed(feed, QStringLiteral("cover"), mixCovers);
    std::printf("  sections %zu, covers made %zu\n", app.visibleItems("section").size(),
                mixCovers.size());

    // Scrolls the top page to its end and reports the longest silence until it is drawn there.
    const auto scrollToPageEnd = [&](const char* name) {
        QQuickItem* view = pageScroller(app);
        if (view == nullptr) {
            std::printf("%s: no view\n", name);
            return;
        }
        step.run(
            name,
            [&] {
                view->setProperty("contentY",
                                  view->property("contentHeight").toDouble() - view->height());
            },
            [] { return true; }, false);
        std::printf("  track rows made: %d\n", madeRows(app));
    };
    if (boxSet > 0) {
        step.run(
            "box set opened", [&] { app.main().openAlbum(boxSet); },
            [&] { return app.main().depth() == 1 && !app.visibleItems("listRow").empty(); });
        std::printf("  track rows made: %d\n", madeRows(app));
        scrollToPageEnd("box set scrolled to its end");
        app.main().goBack();
        app.settle();
    }
    if (guest > 0) {
        step.run(
            "artist of many appearances opened", [&] { app.main().openArtist(guest); },
            [&] { return app.main().depth() == 1 && shownCards(app) > 0; });
        std::printf("  track rows made: %d\n", madeRows(app));
        scrollToPageEnd("artist of many appearances scrolled to its end");
        app.main().goBack();
        app.settle();
    }

    // Rounds of ordinary use: every page of the sidebar, the artist page scrolled to its end and
    // an album opened from it, the genre page, a search; the memory after each round.
    // With QUILLET_BENCH_DETAIL set, each page's longest silence is printed too.
    const bool detail = qEnvironmentVariableIsSet("QUILLET_BENCH_DETAIL");
    double longest = 0;
    const auto visit = [&](const std::function<void()>& go) {
        stalls.reset();
        go();
        app.settle();
        idle(0ms);
        longest = std::max(longest, stalls.longestMs());
        if (detail)
            std::printf(" [%s %.0f ms]", qPrintable(app.main().content()), stalls.longestMs());
    };
    const auto scrollTopPage = [&] {
        if (QQuickItem* view = pageScroller(app))
            view->setProperty("contentY",
                              view->property("contentHeight").toDouble() - view->height());
        app.settle();
    };
    app.main().setSearch(QString());
    app.settle();
    std::printf("rounds of use, memory after each:");
    for (int round = 1; round <= 6; ++round) {
        for (const SidebarItem& item :
             {SidebarItem::genres(), SidebarItem::forYou(), SidebarItem::artists(),
              SidebarItem::tracks(), SidebarItem::albums()})
            visit([&] { app.main().select(item); });
        visit([&] { app.main().openArtist(artist); });
        scrollTopPage();
        visit([&] { app.main().openAlbum(1); });
        visit([&] { app.main().goBack(); });
        visit([&] { app.main().goBack(); });
        visit([&] { app.main().openGenre(QStringLiteral("Genre 1")); });
        visit([&] { app.main().goBack(); });
        visit([&] { app.main().setSearch(QStringLiteral("river")); });
        waitUntil([&] { return shownCards(app) > 0; }, 10s);
        visit([&] { app.main().setSearch(QString()); });
        std::printf(" %.0f", memoryMiB("VmRSS"));
    }
    std::printf(" MiB; window silent at most %.0f ms\n", longest);

    // The tracks page, then paged in to the library's last track by scrolling the table to its
    // end again and again.
    auto* tracksPage = static_cast<QObject*>(nullptr);
    step.run(
        "tracks page opened", [&] { app.main().select(SidebarItem::tracks()); },
        [&] {
            tracksPage = app.main().page();
            return app.main().content() == "tracks" && !app.visibleItems("trackRow").empty();
        });
    if (tracksPage != nullptr) {
        auto* rows = tracksPage->property("rows").value<QObject*>();
        const qint64 total = tracksPage->property("total").toLongLong();
        std::vector<QQuickItem*> tables;
        if (QQuickItem* shown = topPage(app))
            itemsNamed(shown, QStringLiteral("trackRows"), tables);
        if (rows != nullptr && !tables.empty()) {
            QQuickItem* table = tables.front();
            stalls.reset();
            testing::resetMemoryPeak();
            const double start = nowMs();
            double slowest = 0;
            while (rows->property("count").toLongLong() < total) {
                const qint64 had = rows->property("count").toLongLong();
                const double asked = nowMs();
                QMetaObject::invokeMethod(table, "positionViewAtEnd");
                if (!waitUntil([&] { return rows->property("count").toLongLong() > had; }, 30s))
                    break;
                slowest = std::max(slowest, nowMs() - asked);
            }
            std::printf(
                "tracks page paged in to %lld of %lld tracks in %.1f s (slowest page %.0f ms); "
                "window silent at most %.0f ms; memory %.0f MiB, peak %.0f MiB\n",
                rows->property("count").toLongLong(), total, (nowMs() - start) / 1000.0, slowest,
                stalls.longestMs(), memoryMiB("VmRSS"), memoryMiB("VmHWM"));
            step.run(
                "tracks page scrolled to its top",
                [&] { QMetaObject::invokeMethod(table, "positionViewAtBeginning"); },
                [] { return true; }, false);
        }
    }
    return 0;
}
