// The whole app in this process with the real server of this build on the demo library, and a
// network player on the server's WebSocket: an album played on the network zone from the main
// window, as a user does it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <vector>

#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/network_player_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"

namespace quillet::app {
namespace {

using testing::NetworkPlayer;
using testing::waitUntil;

// The index of the queue row marked current, -1 when none is.
int currentQueueRow(testing::LiveApp& app) {
    const auto rows = app.visibleItems("queueRow");
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->property("current").toBool()) return int(i);
    return -1;
}

bool favoriteOnServer(testing::LiveApp& app, qint64 track) {
    return QJsonDocument::fromJson(app.get(QString("api/tracks/%1").arg(track)))
        .object()["favorite"]
        .toBool();
}

TEST(LiveWindow, AnAlbumPlayedOnANetworkZone) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    NetworkPlayer den(app.model().server().webSocketURL(), "net-den", "Den");
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& zone : app.model().zones())
            if (zone.id == den.id().toStdString() && zone.playerOnline) return true;
        return false;
    }));

    // The zone picker: Den chosen from its menu, which closes.
    const auto pickers = app.visibleItems("zonePicker");
    ASSERT_EQ(pickers.size(), 1u);
    auto* menu = pickers[0]->property("menu").value<QObject*>();
    ASSERT_NE(menu, nullptr);
    app.click(*pickers[0]);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    QQuickItem* denItem = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QQuickItem* item : app.visibleItems("zoneItem"))
            if (item->property("title").toString() == "Den" && item->width() > 0) denItem = item;
        return denItem != nullptr;
    }));
    app.click(*denItem);
    EXPECT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    ASSERT_EQ(app.model().selectedZoneId(), std::optional<std::string>("net-den"));

    // The first album played from its page: the server loads its first track on Den.
    app.main().select(SidebarItem::albums());
    ASSERT_TRUE(app.settle());
    const auto cards = app.visibleItems("cardButton");
    ASSERT_FALSE(cards.empty());
    app.click(*cards.front());
    ASSERT_EQ(app.main().depth(), 1);
    const std::int64_t albumId = app.main().path()[0].id();
    ASSERT_TRUE(app.settle());
    const QJsonArray tracks =
        QJsonDocument::fromJson(app.get(QString("api/albums/%1").arg(albumId)))
            .object()["tracks"]
            .toArray();
    ASSERT_EQ(tracks.size(), 3);
    const auto play = app.visibleItems("play");
    ASSERT_EQ(play.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return play[0]->isEnabled(); }));
    app.click(*play[0]);
    ASSERT_TRUE(waitUntil([&] { return den.loads().size() == 1; }));
    EXPECT_EQ(den.loads()[0], tracks[0].toObject()["id"].toInteger());

    // The queue column follows the player: its highlight moves as each track ends.
    app.main().setShowQueue(true);
    EXPECT_TRUE(waitUntil([&] {
        return app.visibleItems("queueRow").size() == 3u && currentQueueRow(app) == 0;
    })) << currentQueueRow(app);
    den.endTrack();
    ASSERT_TRUE(waitUntil([&] { return den.loads().size() == 2; }));
    EXPECT_EQ(den.loads()[1], tracks[1].toObject()["id"].toInteger());
    EXPECT_TRUE(waitUntil([&] { return currentQueueRow(app) == 1; })) << currentQueueRow(app);

    // The heart of the playing track, on and off again.
    const qint64 playing = den.loads()[1];
    const auto hearts = app.visibleItems("favorite");
    ASSERT_EQ(hearts.size(), 1u);
    ASSERT_FALSE(favoriteOnServer(app, playing));
    app.click(*hearts[0]);
    EXPECT_TRUE(waitUntil([&] { return favoriteOnServer(app, playing); }));
    EXPECT_TRUE(
        waitUntil([&] { return hearts[0]->property("symbol").toString() == "heart.fill"; }));
    app.click(*hearts[0]);
    EXPECT_TRUE(waitUntil([&] { return !favoriteOnServer(app, playing); }));
    EXPECT_TRUE(waitUntil([&] { return hearts[0]->property("symbol").toString() == "heart"; }));

    // The signal path that Den reports, opened from the badge and closed by it.
    const auto badges = app.visibleItems("signalBadge");
    ASSERT_EQ(badges.size(), 1u);
    auto* popover = app.window().findChild<QObject*>("signalPathPopover");
    ASSERT_NE(popover, nullptr);
    app.click(*badges[0]);
    ASSERT_TRUE(waitUntil([&] { return popover->property("opened").toBool(); }));
    EXPECT_TRUE(waitUntil([&] {
        for (QQuickItem* item : app.visibleItems("title"))
            if (item->property("text").toString() == "FLAC") return true;
        return false;
    }));
    app.click(*badges[0]);
    EXPECT_TRUE(waitUntil([&] { return !popover->property("visible").toBool(); }));
}

}  // namespace
}  // namespace quillet::app
