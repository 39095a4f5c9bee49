/*
 * Checks the tray menu through its QMenu, so no tray is needed: content is set, then the visible
 * rows are read back as text or an action is triggered and the callbacks' results are compared.
 * The helpers items and item both skip hidden actions, so they see what a user would see.
 */
#include "app/Quillet/shell/menu_bar_extra.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include "app/QuilletKit/types/json_value.hpp"

namespace quillet::app {
namespace {

// Sets only the fields that the expected title and artist rows depend on; the rest keep their
// defaults.
kit::schemas::Track track(std::string title, std::string artist, std::int64_t bits,
                          std::int64_t rate) {
    kit::schemas::Track t;
    t.title = std::move(title);
    t.artist = std::move(artist);
    t.format.bitsPerSample = bits;
    t.format.sampleRate = rate;
    return t;
}

// The visible items top to bottom: "-" for a separator, "(text)" for an item that cannot be
// picked, the menu's own text otherwise.
std::vector<std::string> items(QMenu& menu) {
    std::vector<std::string> shown;
    for (QAction* action : menu.actions()) {
        if (!action->isVisible()) continue;
        const std::string text = action->text().toStdString();
        // The separator test comes first, since a separator would otherwise be listed by its text
        // and enabled state.
        shown.push_back(action->isSeparator() ? "-"
                        : action->isEnabled() ? text
                                              : "(" + text + ")");
    }
    return shown;
}

// Compares the raw menu text, so a name with an ampersand has to be given with "&&". Returns null
// when no visible action matches.
QAction* item(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->isVisible() && action->text() == text) return action;
    return nullptr;
}

using Items = std::vector<std::string>;

TEST(MenuBarExtra, ItemsFollowTheSelectedZone) {
    const auto remote = LibrarySource::remote("Living Room NAS", QUrl("http://127.0.0.1:8840"));
    const struct {
        const char* name;
        MenuBarContent content;
        Items expected;
    } cases[] = {
        {"no zone yet",
         {std::nullopt, false, LibrarySource::local()},
         {"(Not playing)", "-", "(Library: This Computer)", "Open Quillet", "-", "Quit Quillet"}},
        {"a stopped zone that still has a track",
         {track("So What", "Miles Davis", 24, 96000), false, LibrarySource::local()},
         {"(So What)", "(Miles Davis · 24/96)", "-", "Play", "Next", "Previous", "-",
          "(Library: This Computer)", "Open Quillet", "-", "Quit Quillet"}},
        {"a playing or buffering zone",
         {track("Blue in Green", "Miles Davis", 16, 44100), true, remote},
         {"(Blue in Green)", "(Miles Davis · 16/44.1)", "-", "Pause", "Next", "Previous", "-",
          "(Library: Living Room NAS)", "Open Quillet", "-", "Quit Quillet"}},
        // "&" would otherwise mark a shortcut letter and vanish from the menu.
        {"names with an ampersand",
         {track("Rock & Roll", "Simon & Garfunkel", 16, 48000), true,
          LibrarySource::remote("Tom & Jerry", QUrl("http://127.0.0.1:8840"))},
         {"(Rock && Roll)", "(Simon && Garfunkel · 16/48)", "-", "Pause", "Next", "Previous", "-",
          "(Library: Tom && Jerry)", "Open Quillet", "-", "Quit Quillet"}},
    };
    // One menu goes through all the cases in turn, so the rows must also change correctly from one
    // content to the next: the first case hides the track rows and the second has to bring them
    // back.
    MenuBarExtra extra;
    for (const auto& c : cases) {
        extra.setContent(c.content);
        EXPECT_EQ(items(extra.menu()), c.expected) << c.name;
        EXPECT_EQ(extra.iconSymbol(), c.content.playing ? "music.note" : "music.note.list")
            << c.name;
    }
}

TEST(MenuBarExtra, ButtonsSendTheirCommandsAndRequests) {
    MenuBarExtra extra;
    std::vector<std::string> sent;
    // Commands are recorded as the JSON text of their fields, which lets one string comparison
    // cover both the command's name and any extra fields.
    extra.onCommand = [&](const kit::ZoneCommand& command) {
        sent.push_back(kit::to_json_text(kit::JsonValue(command.fields())));
    };
    int opened = 0;
    int quit = 0;
    extra.onOpenMainWindow = [&] { ++opened; };
    extra.onQuit = [&] { ++quit; };

    extra.setContent({track("So What", "Miles Davis", 24, 96000), true, LibrarySource::local()});
    for (const char* text : {"Pause", "Next", "Previous"}) {
        QAction* button = item(extra.menu(), text);
        ASSERT_NE(button, nullptr) << text;
        button->trigger();
    }
    // The same action now reads "Play" but must send the same playPause command, hence the fourth
    // entry below.
    extra.setContent({track("So What", "Miles Davis", 24, 96000), false, LibrarySource::local()});
    item(extra.menu(), "Play")->trigger();
    EXPECT_EQ(sent, (Items{R"({"command":"playPause"})", R"({"command":"next"})",
                           R"({"command":"previous"})", R"({"command":"playPause"})"}));

    item(extra.menu(), "Open Quillet")->trigger();
    EXPECT_EQ(opened, 1);
    QAction* quitItem = item(extra.menu(), "Quit Quillet");
    EXPECT_EQ(quitItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    quitItem->trigger();
    EXPECT_EQ(quit, 1);
    // Still four: opening the window and quitting go through their own callbacks and never reach
    // onCommand.
    EXPECT_EQ(sent.size(), 4u);
}

// Calling an empty std::function throws std::bad_function_call, so triggering every action with no
// callback set shows that each one is checked before the call. The track is set so that the
// playback rows are visible.
TEST(MenuBarExtra, ButtonsWithoutAnOwnerDoNothing) {
    MenuBarExtra extra;
    extra.setContent({track("So What", "Miles Davis", 24, 96000), true, LibrarySource::local()});
    for (QAction* action : extra.menu().actions())
        action->trigger();
}

}  // namespace
}  // namespace quillet::app

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin; the tests then run without a display. QMenu is a widget, so a QApplication must
    // exist before the first test.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
