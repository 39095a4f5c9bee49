// The album cards under a real pointer: the whole app in this process with the real server, under
// an X server, the pointer moved and the wheel turned through the X server (xdotool), as a
// person's are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "app/Quillet/shell/silent_albums_fixture.hpp"

namespace quillet::app {
namespace {

using testing::waitUntil;

bool xdotool(const QStringList& arguments) {
    return QProcess::execute("xdotool", arguments) == 0;
}

// The cards whose play button shows, by the titles of their albums.
std::vector<std::string> cardsShowingPlay(testing::LiveApp& app) {
    std::vector<std::string> titles;
    for (QQuickItem* button : app.visibleItems("playButton")) {
        QQuickItem* card = button;
        while (card != nullptr && !card->property("albumId").isValid())
            card = card->parentItem();
        titles.push_back(card != nullptr ? card->property("title").toString().toStdString() : "?");
    }
    return titles;
}

// The card under the pointer's place on screen; none when there is none.
QQuickItem* cardAt(testing::LiveApp& app, const QPoint& screen) {
    for (QQuickItem* button : app.visibleItems("cardButton"))
        if (button->contains(button->mapFromGlobal(QPointF(screen)))) return button->parentItem();
    return nullptr;
}

// The grid's view that scrolls: the albums page's grid itself, or the page that holds a grid of
// cards (an artist's).
const QQuickItem* scrollingView(testing::LiveApp& app) {
    if (const auto grids = app.visibleItems("albumGrid"); grids.size() == 1u) return grids[0];
    const auto views = app.visibleItems("cardView");
    return views.size() == 1u ? views[0]->parentItem()->property("flickable").value<QQuickItem*>()
                              : nullptr;
}

// Puts the pointer over a card of the page shown, then turns the wheel: after each turn the grid
// has moved under the pointer, which stays, and at most the card now under it shows its button.
void hoverAndTurnTheWheel(testing::LiveApp& app, const std::string& where) {
    // A card whole in view.
    const QQuickItem* view = scrollingView(app);
    ASSERT_NE(view, nullptr) << where;
    const QRectF shown =
        QRectF(view->mapToGlobal(QPointF(0, 0)), QSizeF(view->width(), view->height()));
    QQuickItem* cover = nullptr;
    for (QQuickItem* candidate : app.visibleItems("cover")) {
        const QRectF area(candidate->mapToGlobal(QPointF(0, 0)),
                          QSizeF(candidate->width(), candidate->height()));
        if (cover == nullptr && shown.contains(area)) cover = candidate;
    }
    ASSERT_NE(cover, nullptr) << where;
    // Over the card's play button, whose tip shows after a while.
    const QPoint place =
        cover->mapToGlobal(QPointF(cover->width() - 25, cover->height() - 25)).toPoint();
    // From beside the card, so that the pointer moves onto it.
    for (const QPoint& to : {place - QPoint(0, int(cover->height())), place})
        ASSERT_TRUE(
            xdotool({"mousemove", "--sync", QString::number(to.x()), QString::number(to.y())}));
    QQuickItem* under = cardAt(app, place);
    ASSERT_NE(under, nullptr) << where;
    const std::string first = under->property("title").toString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return cardsShowingPlay(app) == std::vector{first}; }))
        << where << ": hovering " << first << ", showing " << cardsShowingPlay(app).size() << " "
        << (cardsShowingPlay(app).empty() ? "" : cardsShowingPlay(app).front());
    // (Qt Quick Controls keep the one tip of the attached tool tips on the engine.)
    ASSERT_TRUE(waitUntil([&] {
        const auto* tip = app.engine().property("_q_QQuickToolTip").value<QObject*>();
        return tip != nullptr && tip->property("visible").toBool() &&
               tip->property("text").toString() == "Play album";
    })) << where
        << ": no tip over the play button";

    for (int turn = 0; turn < 6; ++turn) {
        const qreal before = view->property("contentY").toReal();
        ASSERT_TRUE(xdotool({"click", "--repeat", "8", "--delay", "1", "5"}));
        ASSERT_TRUE(waitUntil([&] { return view->property("contentY").toReal() > before; }))
            << where << ": the wheel did not move the grid";
        const auto onlyUnder = [&] {
            const QQuickItem* now = cardAt(app, place);
            const auto showing = cardsShowingPlay(app);
            return showing.empty() ||
                   (now != nullptr &&
                    showing == std::vector{now->property("title").toString().toStdString()});
        };
        EXPECT_TRUE(waitUntil(onlyUnder, std::chrono::seconds(5)))
            << where << ", turn " << turn << ": " << cardsShowingPlay(app).size()
            << " cards show the play button, " << cardsShowingPlay(app).front() << " first";
    }
}

// Over a card the play button shows; the wheel moves the grid under the pointer: the card that
// went from under it hides its button, and only the card now under it may show one. On the albums
// page's grid and on an artist's page, whose grid scrolls with the page.
TEST(LivePointer, OnlyTheCardUnderThePointerShowsItsPlayButtonAfterTheWheel) {
    testing::LiveApp app;
    testing::addSilentAlbums(app.musicFolder(),
                             {.albumArtist = "Many", .album = "Album", .albums = 60});
    ASSERT_TRUE(app.start());
    app.window().requestActivate();
    ASSERT_TRUE(waitUntil([&] { return app.window().isExposed(); }));

    app.main().select(SidebarItem::albums());
    ASSERT_TRUE(app.settle());
    hoverAndTurnTheWheel(app, "the albums page");

    const qint64 many = testing::artistNamed(app, "Many");
    ASSERT_GT(many, 0);
    app.main().openArtist(many);
    ASSERT_TRUE(app.settle());
    hoverAndTurnTheWheel(app, "an artist's page");
}

}  // namespace
}  // namespace quillet::app
