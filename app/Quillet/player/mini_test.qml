import QtQuick
import QtQuick.Window
import QtTest
import Quillet
import QuilletUI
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

    Component {
        id: viewComponent
        MiniPlayerView {
            player: Harness.player
            scenes: Harness.scenes
        }
    }
    Component {
        id: popoverViewComponent
        MiniPlayerView {
            player: Harness.player
            scenes: Harness.scenes
            signalPathContent: Rectangle { width: 200; height: 120 }
        }
    }
    // A signal path wider and taller than the window.
    Component {
        id: largePopoverViewComponent
        MiniPlayerView {
            player: Harness.player
            scenes: Harness.scenes
            signalPathContent: Rectangle { implicitWidth: 900; implicitHeight: 2000 }
        }
    }
    Component {
        id: windowComponent
        MiniPlayerWindow {
            player: Harness.player
            scenes: Harness.scenes
        }
    }

    TestCase {
        name: "MiniPlayerView"
        when: windowShown

        function init() {
            Harness.reset()
            Harness.clearSceneLog()
            host.Window.window.requestActivate()
            tryVerify(() => host.Window.window.active, 30000)
        }

        function view() {
            const made = createTemporaryObject(viewComponent, host)
            verify(made !== null)
            return made
        }
        function child(view, name) {
            const found = findChild(view, name)
            verify(found !== null, name)
            return found
        }
        function rowItem(view, position) {
            const list = child(view, "queueList")
            const rows = list.contentItem.children
            for (let i = 0; i < rows.length; ++i) {
                if (rows[i].position === position) return rows[i]
            }
            return null
        }
        function lastCommand() {
            const sent = Harness.commands
            return sent.length > 0 ? JSON.parse(sent[sent.length - 1]) : null
        }

        function test_without_a_zone_nothing_plays_and_the_queue_is_empty() {
            const v = view()
            compare(child(v, "title").text, "Not playing")
            compare(child(v, "subtitle").text, " ")
            verify(!child(v, "playPause").enabled)
            verify(!child(v, "signalPath").visible)
            compare(child(v, "elapsed").text, "0:00")
            compare(child(v, "remaining").text, "-0:00")
            compare(child(v, "count").text, "0 tracks")
            verify(child(v, "queueEmpty").visible)
            keyClick(Qt.Key_Space)
            compare(Harness.commands.length, 0)
        }

        function test_space_plays_and_pauses_only_with_a_queue() {
            const v = view()
            Harness.setZone(1, 200000, 0, false)
            verify(child(v, "signalPath").visible)
            verify(!child(v, "playPause").enabled)
            keyClick(Qt.Key_Space)
            compare(Harness.commands.length, 0)

            Harness.setZone(1, 200000, 3, false)
            keyClick(Qt.Key_Space)
            compare(Harness.commands, ['{"command":"playPause"}'])
            mouseClick(child(v, "playPause"))
            compare(Harness.commands.length, 2)
        }

        function test_escape_closes_the_signal_path_popover() {
            const v = createTemporaryObject(popoverViewComponent, host)
            verify(v !== null)
            Harness.setZone(1, 200000, 3, false)
            const popover = child(v, "signalPathPopover")
            mouseClick(child(v, "signalPath"))
            tryVerify(() => popover.opened, 30000)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !popover.visible, 30000)
            verify(!v.showSignalPath)
            // With nothing open, Escape sends nothing and the badge opens the popover again.
            keyClick(Qt.Key_Escape)
            compare(Harness.commands.length, 0)
            mouseClick(child(v, "signalPath"))
            tryVerify(() => popover.opened, 30000)
        }

        function test_the_signal_path_popover_fits_above_its_pill_which_closes_it() {
            const v = createTemporaryObject(largePopoverViewComponent, host)
            verify(v !== null)
            Harness.setZone(1, 200000, 3, false)
            const pill = child(v, "signalPath")
            const popover = child(v, "signalPathPopover")
            mouseClick(pill)
            tryVerify(() => popover.opened, 30000)
            const corner = popover.background.mapToItem(null, 0, 0)
            const pillTop = pill.mapToItem(null, 0, 0).y
            verify(corner.x >= 0 && corner.x + popover.background.width <= host.width,
                   "inside the window across: " + corner.x + " + " + popover.background.width)
            verify(corner.y >= 0, "inside the window at the top: " + corner.y)
            verify(corner.y + popover.background.height <= pillTop,
                   "above the pill: " + (corner.y + popover.background.height) + " > " + pillTop)
            // The second click closes it for good: the press is the pill's, not a press outside.
            mouseClick(pill)
            tryVerify(() => !popover.visible, 30000)
            wait(50)
            verify(!popover.visible)
            verify(!v.showSignalPath)
        }

        function test_the_bar_shows_the_position_and_seeks_where_a_click_or_drag_ends() {
            const v = view()
            Harness.setZone(1, 200000, 3, true)
            Harness.setPosition(50000)
            const bar = child(v, "progressBar")
            compare(child(v, "progressFill").width, bar.width / 4)
            compare(child(v, "elapsed").text, "0:50")
            compare(child(v, "remaining").text, "-2:30")

            mouseClick(bar, bar.width / 2, 2)
            compare(lastCommand(), { command: "seek", positionMs: 100000 })
            // Dragging moves nothing; the end of the drag seeks, clamped to the bar.
            mousePress(bar, 10, 2)
            mouseMove(bar, -40, 2)
            compare(Harness.commands.length, 1)
            mouseRelease(bar, -40, 2)
            compare(lastCommand(), { command: "seek", positionMs: 0 })
            mousePress(bar, 10, 2)
            mouseMove(bar, bar.width + 40, 2)
            mouseRelease(bar, bar.width + 40, 2)
            compare(lastCommand(), { command: "seek", positionMs: 200000 })

            // A track without duration: an empty bar, clicks send nothing.
            Harness.setZone(1, 0, 3, true)
            compare(child(v, "progressFill").width, 0)
            mouseClick(bar, bar.width / 2, 2)
            compare(Harness.commands.length, 3)
        }

        function test_queue_rows_send_their_positions_and_mark_the_current_row() {
            Harness.setZone(104, 200000, 3, true)
            Harness.setQueue([0, 2, 5], 2)
            const v = view()
            const list = child(v, "queueList")
            tryCompare(list, "count", 3, 30000)
            tryVerify(() => rowItem(v, 5) !== null, 30000)
            verify(rowItem(v, 0).played)
            verify(rowItem(v, 2).current)
            compare(rowItem(v, 0).opacity, 0.45)
            compare(findChild(rowItem(v, 2), "rowEnd").text, SymbolGlyphs.glyph("waveform"))
            compare(findChild(rowItem(v, 5), "rowEnd").text, "3:20")

            mouseDoubleClickSequence(rowItem(v, 5))
            compare(lastCommand(), { command: "jumpTo", index: 5 })

            mouseClick(rowItem(v, 2), 20, 10, Qt.RightButton)
            const menu = findChild(rowItem(v, 2), "rowMenu")
            tryVerify(() => menu.opened, 30000)
            menu.itemAt(1).triggered()
            compare(lastCommand(), { command: "remove", positions: [2] })
            menu.close()

            // A paused zone shows the current row's duration.
            Harness.setZone(104, 200000, 3, false)
            compare(findChild(rowItem(v, 2), "rowEnd").text, "3:20")
        }

        function test_the_list_opens_at_the_current_row_and_stays_there() {
            const positions = []
            for (let i = 0; i < 30; ++i) positions.push(i)
            Harness.setQueue(positions, 20)
            const v = view()
            const list = child(v, "queueList")
            tryVerify(() => rowItem(v, 20) !== null && list.contentY > 0, 30000)
            tryCompare(list, "contentY", rowItem(v, 20).y, 30000)
            const shown = list.contentY
            Harness.setQueue(positions, 25)
            wait(50)
            compare(list.contentY, shown)

            // Without a current index the list starts at its top.
            Harness.setQueue(positions, -1)
            const other = view()
            const otherList = child(other, "queueList")
            tryCompare(otherList, "count", 30, 30000)
            wait(50)
            compare(otherList.contentY, 0)
        }

        function test_hiding_the_queue_changes_only_the_height() {
            Harness.setQueue([0, 1], 0)
            const v = view()
            const tall = v.implicitHeight
            mouseClick(child(v, "queueToggle"))
            verify(!Harness.player.showQueue)
            tryVerify(() => v.implicitHeight < tall - 250, 30000)
            compare(v.width, 320)
            mouseClick(child(v, "queueToggle"))
            tryCompare(v, "implicitHeight", tall, 30000)
            compare(v.width, 320)
        }

        function test_the_cover_buttons_appear_on_hover_and_act() {
            const v = view()
            const pin = child(v, "keepOnTop")
            verify(!pin.visible)
            mouseMove(child(v, "cover"), 100, 100)
            tryVerify(() => pin.visible, 30000)
            compare(pin.symbol, "pin")
            mouseClick(pin)
            verify(Harness.player.onTop)
            compare(pin.symbol, "pin.fill")
            Harness.scenes.open("mini")
            Harness.clearSceneLog()
            mouseClick(child(v, "fullWindow"))
            compare(Harness.sceneLog, ["show main", "close mini"])
            mouseMove(host, 390, 590)
            tryVerify(() => !pin.visible, 30000)
        }

        function test_a_mini_window_opened_with_the_option_on_floats_at_once() {
            Harness.player.toggleOnTop()
            const window = createTemporaryObject(windowComponent, host)
            compare(window.title, "Mini Player")
            compare(window.width, 320)
            window.visible = true
            tryVerify(() => (window.flags & Qt.WindowStaysOnTopHint) !== 0, 30000)
            Harness.player.toggleOnTop()
            tryVerify(() => (window.flags & Qt.WindowStaysOnTopHint) === 0, 30000)
        }
    }

    TestCase {
        name: "MiniPlayerCommands"
        when: windowShown

        function test_the_shortcuts_switch_between_the_windows() {
            // The shortcuts belong to the window in front.
            host.Window.window.requestActivate()
            tryVerify(() => host.Window.window.active, 30000)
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
            tryVerify(() => staysOnTop(window), 30000)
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
            tryVerify(() => staysOnTop(window), 30000)
            window.level.floating = false
            tryVerify(() => !staysOnTop(window), 30000)
        }
    }
}
