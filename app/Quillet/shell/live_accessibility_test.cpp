// The player views, the sidebar and the menus as a screen reader finds them: the whole app in this
// process with the real server, under an X server with the accessibility bus, so that Qt's bridge
// to it is on (see the ctest entry). Every control of the toolbar, the player bar, the sidebar with
// its source footer, the album page's header, the artists' and the genres' pages, the queue panel,
// the mini player, the settings window and their menus that takes a click is reached from its
// window through the accessibility tree, as a button (a switch as a check box, a menu's entries as
// menu items, the position as a slider, a sidebar or queue row as a list item, a field as a text)
// with a name that holds no glyph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app/Quillet/editors/tag_editor_sheet_model.hpp"
#include "app/Quillet/settings/settings_window_model.hpp"
#include "app/Quillet/shell/accessibility_bus_reader_fixture.hpp"
#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/live_mini_player_fixture.hpp"

namespace quillet::app {
namespace {

using testing::waitUntil;

// Whether `item` takes a click: a button or a slider of Qt Quick Controls, a mouse area, an item
// with a tap handler. Views that only scroll, the layers behind popups and the mini player's
// background, which moves the window when dragged (as the window manager's title bar does for
// everyone), are not controls.
bool takesClicks(const QQuickItem& item) {
    for (const char* notAControl :
         {"QQuickFlickable", "QQuickScrollView", "QQuickScrollBar", "QQuickScrollIndicator",
          "QQuickPopupItem", "QQuickOverlay", "QQuickMenuBar", "quillet::app::WindowLevel"})
        if (item.inherits(notAControl)) return false;
    if (item.inherits("QQuickAbstractButton") || item.inherits("QQuickSlider")) return true;
    // An item with pointer handlers takes every button for them: only a tap handler clicks.
    bool handlers = false;
    for (const QObject* child : item.children()) {
        if (child->inherits("QQuickTapHandler")) return true;
        handlers = handlers || child->inherits("QQuickPointerHandler");
    }
    return !handlers && item.acceptedMouseButtons() != Qt::NoButton;
}

// The shown items under `root` that take clicks, in tree order. The parts of a field, a combo
// box or a switch (its text, its placeholder, the handle that drags) are the control's own.
void clickable(QQuickItem* root, std::vector<QQuickItem*>& found) {
    if (!root->isVisible() || root->opacity() == 0) return;
    if (takesClicks(*root)) found.push_back(root);
    for (const char* whole :
         {"QQuickTextField", "QQuickComboBox", "QQuickSwitch", "QQuickCheckBox"})
        if (root->inherits(whole)) return;
    for (QQuickItem* child : root->childItems())
        clickable(child, found);
}

// Every object that the accessibility tree of `window` reaches from its root, with the
// interface that stands for it.
std::map<QObject*, QAccessibleInterface*> accessibilityTree(QQuickWindow& window) {
    std::map<QObject*, QAccessibleInterface*> reached;
    std::vector<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(&window)};
    while (!pending.empty()) {
        QAccessibleInterface* node = pending.back();
        pending.pop_back();
        if (node == nullptr || !node->isValid() || reached.contains(node->object())) continue;
        reached[node->object()] = node;
        for (int i = 0; i < node->childCount(); ++i)
            pending.push_back(node->child(i));
    }
    return reached;
}

// The role that a control of this kind has for assistive technology. (Qt gives a menu bar's
// title the role of the bar, and a control's role cannot be changed from QML.)
QAccessible::Role expectedRole(const QQuickItem& item) {
    if (item.inherits("QQuickMenuItem")) return QAccessible::MenuItem;
    if (item.inherits("QQuickMenuBarItem")) return QAccessible::MenuBar;
    if (item.inherits("QQuickSlider")) return QAccessible::Slider;
    if (item.inherits("QQuickTabButton")) return QAccessible::PageTab;
    // A switch (Shuffle, Repeat, autoplay) reads as a check box, with its state.
    if (item.inherits("QQuickAbstractButton"))
        return item.property("checkable").toBool() ? QAccessible::CheckBox : QAccessible::Button;
    // A mouse area says what it is itself; an item without a role is not seen at all.
    QAccessibleInterface* own =
        QAccessible::queryAccessibleInterface(const_cast<QQuickItem*>(&item));
    return own != nullptr && own->role() != QAccessible::NoRole ? own->role() : QAccessible::Button;
}

// What a control is, for a failure message.
std::string describe(const QQuickItem& item) {
    return std::string(item.metaObject()->className()) + " \"" + item.objectName().toStdString() +
           "\"";
}

// Checks every control under `root` in `window`: reached from the window's accessibility root,
// with its role and a name. Gives the names by object name (the last one of a name wins) and
// counts the controls into `checked`.
std::map<QString, QString> checkControls(QQuickWindow& window, QQuickItem* root,
                                         const std::string& where, int& checked) {
    const auto tree = accessibilityTree(window);
    std::vector<QQuickItem*> controls;
    clickable(root, controls);
    EXPECT_FALSE(controls.empty()) << where;
    std::map<QString, QString> names;
    for (QQuickItem* control : controls) {
        ++checked;
        const auto found = tree.find(control);
        if (found == tree.end()) {
            ADD_FAILURE() << where << ": " << describe(*control)
                          << " is not in the accessibility tree";
            continue;
        }
        QAccessibleInterface* node = found->second;
        const QString name = node->text(QAccessible::Name);
        EXPECT_EQ(node->role(), expectedRole(*control))
            << where << ": " << describe(*control) << " named \"" << name.toStdString() << "\"";
        // Qt reads no name for a password field (it hides what it holds): its placeholder, as
        // its description, names it.
        const bool password = node->state().passwordEdit;
        EXPECT_FALSE((password ? node->text(QAccessible::Description) : name).trimmed().isEmpty())
            << where << ": " << describe(*control);
        EXPECT_FALSE(name.contains('&')) << where << ": " << name.toStdString();
        // A glyph drawn beside a control's text (arrows, notes, shapes) is not read out.
        EXPECT_FALSE(std::ranges::any_of(
            name, [](QChar c) { return c.unicode() >= 0x2190 && c.unicode() <= 0x2BFF; }))
            << where << ": " << name.toStdString();
        if (!control->objectName().isEmpty()) names[control->objectName()] = name;
    }
    return names;
}

// Each control of `expected` (by object name) has its name in `found`.
void expectNames(const std::map<QString, QString>& found,
                 const std::map<QString, QString>& expected, const std::string& where) {
    for (const auto& [control, name] : expected)
        EXPECT_EQ(found.contains(control) ? found.at(control).toStdString() : std::string(),
                  name.toStdString())
            << where << ": " << control.toStdString();
}

// The content items of the open menus of `window`, whose popups lie in its overlay.
void openMenusUnder(QQuickItem* item, std::vector<QQuickItem*>& menus) {
    QObject* popup = item->parent();
    if (item->inherits("QQuickPopupItem") && popup != nullptr && popup->inherits("QQuickMenu") &&
        popup->property("opened").toBool())
        menus.push_back(popup->property("contentItem").value<QQuickItem*>());
    for (QQuickItem* child : item->childItems())
        openMenusUnder(child, menus);
}
std::vector<QQuickItem*> openMenus(QQuickWindow& window) {
    std::vector<QQuickItem*> menus;
    openMenusUnder(window.contentItem(), menus);
    return menus;
}

// Checks the menu that a click on `opener` opens in `window`, then closes it.
void checkMenuOf(QQuickWindow& window, QQuickItem& opener, Qt::MouseButton button,
                 const std::string& where, int& checked) {
    // The pointer goes there first, as a person's does, and clicks unless the menu opened
    // already (a menu bar that was just in use opens a title's menu under the pointer).
    const QPoint centre =
        opener.mapToScene(QPointF(opener.width() / 2, opener.height() / 2)).toPoint();
    QTest::mouseMove(&window, centre);
    if (openMenus(window).empty()) QTest::mouseClick(&window, button, {}, centre);
    std::vector<QQuickItem*> menus;
    ASSERT_TRUE(waitUntil([&] {
        menus = openMenus(window);
        return menus.size() == 1u && menus[0] != nullptr && menus[0]->height() > 0;
    })) << where;
    checkControls(window, menus[0], where, checked);
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return openMenus(window).empty(); })) << where;
}

TEST(LiveWindow, EveryControlOfThePlayerViewsAndMenusIsAButtonWithAName) {
    testing::LiveApp app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(QAccessible::isActive())
        << "Qt's accessibility bridge is off: run under an X server and a session bus with the "
           "accessibility bus (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)";

    // A playing album: the heart and the badge are there only with a track.
    const QJsonArray albums =
        QJsonDocument::fromJson(app.get("api/albums")).object()["items"].toArray();
    ASSERT_FALSE(albums.isEmpty());
    app.main().openAlbum(albums.first().toObject()["id"].toInteger());
    ASSERT_TRUE(app.settle());
    const auto play = app.visibleItems("play");
    ASSERT_EQ(play.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return play[0]->isEnabled(); }));
    app.click(*play[0]);
    ASSERT_TRUE(waitUntil(
        [&] { return !app.visibleItems("signalBadge").empty() && app.model().isPlaying(); }));

    int checked = 0;
    const auto bars = app.visibleItems("playerBarSlot");
    ASSERT_EQ(bars.size(), 1u);
    const auto bar = checkControls(app.window(), bars[0], "player bar", checked);
    const std::map<QString, QString> barNames{{"favorite", "Add to Favorites"},
                                              {"shuffle", "Shuffle"},
                                              {"previous", "Previous"},
                                              {"playPause", "Pause"},
                                              {"next", "Next"},
                                              {"repeat", "Repeat: Off"},
                                              {"signalBadge", "Signal Path"},
                                              {"zonePicker", "Zone: which player to control"},
                                              {"outputMenu", "Output: USB DAC"}};
    expectNames(bar, barNames, "player bar");
    // The toolbar: the search field (with a search typed, and its clear button) and the buttons.
    app.main().setSearch("Movement");
    const auto toolbars = app.visibleItems("toolbar");
    ASSERT_EQ(toolbars.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return !app.visibleItems("clearSearch").empty(); }));
    const auto toolbar = checkControls(app.window(), toolbars[0], "toolbar", checked);
    expectNames(toolbar, {{"searchField", "Search"}}, "toolbar");
    app.main().setSearch("");
    // The sidebar: its rows, the new-playlist button read by its help text, not by its glyph,
    // and the source footer's button, read by the source's name.
    const auto sidebars = app.visibleItems("sidebar");
    ASSERT_EQ(sidebars.size(), 1u);
    const auto sidebar = checkControls(app.window(), sidebars[0], "sidebar", checked);
    const std::map<QString, QString> sidebarNames{{"newPlaylistButton", "New playlist"},
                                                  {"footerLabel", "This Computer"}};
    expectNames(sidebar, sidebarNames, "sidebar");
    std::vector<QQuickItem*> sidebarControls;
    clickable(sidebars[0], sidebarControls);
    EXPECT_EQ(
        std::ranges::count_if(sidebarControls,
                              [](QQuickItem* row) { return row->objectName() == "sidebarRow"; }),
        9);
    // The album page's header, whose buttons are read without their glyphs, and its actions
    // menu.
    QQuickItem* header = play[0];
    while (header != nullptr && header->objectName() != "header")
        header = header->parentItem();
    ASSERT_NE(header, nullptr);
    const auto album = checkControls(app.window(), header, "album page", checked);
    const std::map<QString, QString> albumNames{
        {"play", "Play"}, {"shuffle", "Shuffle"}, {"more", "More"}};
    expectNames(album, albumNames, "album page");
    const auto more = app.visibleItems("more");
    ASSERT_EQ(more.size(), 1u);
    checkMenuOf(app.window(), *more[0], Qt::LeftButton, "the album's actions menu", checked);
    // The queue panel, with the album's tracks, and a row's menu.
    const auto queues = app.visibleItems("queueSlot");
    ASSERT_EQ(queues.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return !app.visibleItems("queueRow").empty(); }));
    const auto queue = checkControls(app.window(), queues[0], "queue panel", checked);
    const std::map<QString, QString> queueNames{
        {"autoplay", "Similar music keeps playing when your queue ends."}, {"clear", "Clear"}};
    expectNames(queue, queueNames, "queue panel");
    const auto queueLists = app.visibleItems("queueList");
    ASSERT_EQ(queueLists.size(), 1u);
    std::vector<QQuickItem*> queueRows;
    clickable(queueLists[0], queueRows);
    ASSERT_FALSE(queueRows.empty());
    checkMenuOf(app.window(), *queueRows.back(), Qt::RightButton, "menu of a queue panel row",
                checked);
    // The menu bar's titles, and each menu of the bar and of the player bar.
    const auto menuBars = app.visibleItems("menuBar");
    ASSERT_EQ(menuBars.size(), 1u);
    std::vector<QQuickItem*> titles;
    clickable(menuBars[0], titles);
    ASSERT_EQ(titles.size(), 2u);
    checkControls(app.window(), menuBars[0], "menu bar", checked);
    for (QQuickItem* title : titles)
        checkMenuOf(app.window(), *title, Qt::LeftButton,
                    "the menu " + title->property("text").toString().toStdString(), checked);
    for (const char* opener : {"zonePicker", "outputMenu", "footerLabel"}) {
        const auto found = app.visibleItems(opener);
        ASSERT_EQ(found.size(), 1u) << opener;
        checkMenuOf(app.window(), *found[0], Qt::LeftButton, std::string("menu of ") + opener,
                    checked);
    }

    // The mini player in place of the main window, its queue shown and the pointer over its
    // cover (which shows two more buttons).
    testing::LiveMiniPlayer mini(app);
    ASSERT_TRUE(mini.show(3));
    QQuickWindow* window = &mini.window();
    const auto covers = testing::visibleItemsIn(*window, "cover");
    ASSERT_EQ(covers.size(), 1u);
    QTest::mouseMove(window, covers[0]->mapToScene(QPointF(60, 60)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return !testing::visibleItemsIn(*window, "keepOnTop").empty(); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto sections = testing::visibleItemsIn(*window, "queueSection");
        return sections.size() == 1u && sections[0]->height() > 0 &&
               sections[0]->height() == sections[0]->property("implicitHeight").toReal();
    }));
    const auto miniNames = checkControls(*window, window->contentItem(), "mini player", checked);
    const std::map<QString, QString> expected{{"keepOnTop", "Keep on top of other windows"},
                                              {"fullWindow", "Full window (Ctrl+Shift+F)"},
                                              {"shuffle", "Shuffle"},
                                              {"previous", "Previous"},
                                              {"playPause", "Pause"},
                                              {"next", "Next"},
                                              {"queueToggle", "Hide the queue"},
                                              {"signalPath", "Signal Path"}};
    expectNames(miniNames, expected, "mini player");
    // A queue row's menu.
    const auto rows = testing::visibleItemsIn(*window, "queueList");
    ASSERT_EQ(rows.size(), 1u);
    std::vector<QQuickItem*> rowAreas;
    clickable(rows[0], rowAreas);
    ASSERT_FALSE(rowAreas.empty());
    checkMenuOf(*window, *rowAreas.back(), Qt::RightButton, "menu of a queue row", checked);
    // Back to the main window.
    ASSERT_TRUE(mini.close());

    // The buttons of the player bar, the sidebar, the album page and the queue panel, read over the
    // accessibility bus as a screen reader reads them.
    QStringList wanted;
    for (const auto* names : {&barNames, &sidebarNames, &albumNames, &queueNames})
        for (const auto& [control, name] : *names)
            wanted << name;
    testing::AccessibilityBusReader reader;
    ASSERT_TRUE(reader.connected());
    QStringList names;
    for (const auto& facts : reader.tree())
        names << facts.name;
    for (const QString& name : wanted)
        EXPECT_TRUE(names.contains(name)) << "over the accessibility bus: " << name.toStdString()
                                          << " in " << names.join(", ").toStdString();

    // The tag editor's sheet over the window, for the playing album's first track: every
    // field read by its label.
    std::optional<kit::schemas::AlbumDetail> detail;
    app.model().server().album(albums.first().toObject()["id"].toInteger(), [&](auto found) {
        detail = found ? *found : kit::schemas::AlbumDetail{};
    });
    ASSERT_TRUE(waitUntil([&] { return detail.has_value(); }));
    ASSERT_FALSE(detail->tracks.empty());
    app.model().setTagTarget(TagTarget{.tracks = {detail->tracks.front()}});
    ASSERT_TRUE(waitUntil([&] { return app.visibleItems("sheetTitle").size() == 1u; }));
    auto* tagSheet = qobject_cast<TagEditorSheetModel*>(app.main().tagSheet());
    ASSERT_NE(tagSheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return tagSheet->loaded(); }));
    const auto sheets = app.visibleItems("tagEditor");
    ASSERT_EQ(sheets.size(), 1u);
    const auto tagNames = checkControls(app.window(), sheets[0], "tag editor", checked);
    expectNames(tagNames, {{"field_title", "Title"}, {"field_composers", "Composer"}},
                "tag editor");
    tagSheet->close();
    ASSERT_TRUE(waitUntil([&] { return app.main().tagSheet() == nullptr; }));

    // The settings window, each of its tabs.
    SettingsWindowModel settingsModel(app.model());
    app.window().setProperty("settings", QVariant::fromValue(&settingsModel));
    QMetaObject::invokeMethod(&app.window(), "openSettings");
    QQuickWindow* settings = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        settings = app.window().property("settingsWindow").value<QQuickWindow*>();
        return settings != nullptr && settings->isVisible();
    }));
    for (const char* tab : {"tabLibrary", "tabAudio"}) {
        const auto found = testing::visibleItemsIn(*settings, tab);
        ASSERT_EQ(found.size(), 1u) << tab;
        found[0]->setProperty("checked", true);
        ASSERT_TRUE(waitUntil([&] { return found[0]->property("checked").toBool(); })) << tab;
        if (std::string(tab) == "tabLibrary") {
            EXPECT_EQ(testing::visibleItemsIn(*settings, "acoustidKey").size(), 1u);
        }
        const auto tabNames = checkControls(*settings, settings->contentItem(),
                                            std::string("settings, ") + tab, checked);
        expectNames(tabNames, {{"tabLibrary", "Library"}, {"tabAudio", "Audio"}}, "settings");
    }
    settings->close();
    app.window().setProperty("settings", QVariant());

    // The artists' cells and the genres' rows.
    for (const auto& [page, control] : {std::pair{SidebarItem::artists(), "artistCell"},
                                        std::pair{SidebarItem::genres(), "genreRow"}}) {
        app.main().select(page);
        ASSERT_TRUE(app.settle()) << control;
        const auto details = app.visibleItems("detail");
        ASSERT_EQ(details.size(), 1u);
        checkControls(app.window(), details[0], control, checked);
        EXPECT_EQ(app.visibleItems(control).size(), 3u) << control;
    }
    // The views and menus above hold this many controls: none was skipped.
    EXPECT_GE(checked, 66);
    std::printf("%d controls checked\n", checked);
}

}  // namespace
}  // namespace quillet::app
