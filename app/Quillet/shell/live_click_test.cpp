// The live tests' click: it lands on the item as the window shows it, also on an entry of a menu
// that opened since the last frame.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"

namespace quillet::app {
namespace {

using testing::waitUntil;

// A window with a menu whose entries, `names`, are added while it is closed, as the zone picker's
// are; `chosen` names the entry triggered.
constexpr const char* kMenuWindow = R"(
import QtQuick
import QtQuick.Controls

Window {
    width: 400; height: 300
    visible: true
    property string chosen: ""
    property alias menu: menu
    property var names: []
    Menu {
        id: menu
        x: 100; y: 60
        Instantiator {
            model: names
            delegate: MenuItem {
                required property string modelData
                objectName: "entry"
                text: modelData
                onTriggered: chosen = modelData
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
)";

TEST(LiveClick, ReachesAnEntryOfAMenuThatOpenedSinceTheLastFrame) {
    QQmlApplicationEngine engine;
    engine.loadData(kMenuWindow);
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* menu = window->property("menu").value<QObject*>();
    ASSERT_NE(menu, nullptr);
    window->setProperty("names", QStringList{"North", "Middle", "South"});

    // Opened and clicked in one turn of the event loop, before a frame lays the menu out.
    QMetaObject::invokeMethod(menu, "open");
    QQuickItem* south = nullptr;
    for (QQuickItem* entry : testing::visibleItemsIn(*window, "entry"))
        if (entry->property("text").toString() == "South") south = entry;
    ASSERT_NE(south, nullptr);
    testing::clickIn(*window, *south);
    EXPECT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    EXPECT_EQ(window->property("chosen").toString().toStdString(), "South");
}

}  // namespace
}  // namespace quillet::app
