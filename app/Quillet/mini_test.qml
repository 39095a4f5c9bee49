import QtQuick
import QtQuick.Window
import QtTest
import Quillet
import MiniTest

Item {
    id: host
    width: 400
    height: 600

    MiniPlayerCommands {
        id: commands
        scenes: Harness.scenes
    }

    Component {
        id: levelWindow
        Window {
            property alias level: level
            width: 100
            height: 100
            visible: true
            WindowLevel {
                id: level
                anchors.fill: parent
            }
        }
    }

    TestCase {
        name: "MiniPlayerCommands"
        when: windowShown

        function test_the_shortcuts_switch_between_the_windows() {
            // The shortcuts belong to the window in front.
            host.Window.window.requestActivate()
            tryVerify(() => host.Window.window.active)
            Harness.scenes.open("main")
            Harness.clearSceneLog()
            keyClick(Qt.Key_M, Qt.ControlModifier | Qt.ShiftModifier)
            compare(Harness.sceneLog, ["show mini", "close main"])
            Harness.clearSceneLog()
            keyClick(Qt.Key_F, Qt.ControlModifier | Qt.ShiftModifier)
            compare(Harness.sceneLog, ["show main", "close mini"])
        }

        function test_the_menu_shows_both_commands_in_order() {
            compare(commands.actions.map(a => a.text),
                    ["Switch to Mini Player", "Switch to Full Window"])
            verify(commands.actions.every(a => a.enabled))
            compare(commands.shortcuts, ["Ctrl+Shift+M", "Ctrl+Shift+F"])
        }
    }

    TestCase {
        name: "WindowLevel"
        when: windowShown

        function staysOnTop(window) {
            return (window.flags & Qt.WindowStaysOnTopHint) !== 0
        }

        function test_the_window_floats_from_its_first_update_when_the_option_is_on() {
            const window = createTemporaryObject(levelWindow, host, { "level.floating": true })
            verify(window !== null)
            tryVerify(() => staysOnTop(window))
        }

        function test_the_last_of_quick_changes_wins_and_applies_later() {
            const window = createTemporaryObject(levelWindow, host)
            wait(0)
            verify(!staysOnTop(window))
            window.level.floating = true
            // Applied on a later turn of the event loop, not inside the change.
            verify(!staysOnTop(window))
            window.level.floating = false
            window.level.floating = true
            window.level.floating = false
            wait(0)
            verify(!staysOnTop(window))
            window.level.floating = true
            tryVerify(() => staysOnTop(window))
            window.level.floating = false
            tryVerify(() => !staysOnTop(window))
        }
    }
}
