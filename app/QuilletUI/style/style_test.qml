import QtQuick
import QtQuick.Controls
import QtTest

// Every control of the app's style shows its text as typed: a name with markup in it is laid out
// as the characters it holds, as wide as the same characters in a plain text, never as markup.
Item {
    id: host
    width: 800
    height: 600

    readonly property string marked: "<b>Den</b> & Co"
    // Buttons, menu items and delegates read "&" as a mnemonic mark; "&&" shows one "&".
    readonly property string markedMnemonic: "<b>Den</b> && Co"

    Text { id: reference; textFormat: Text.PlainText; text: host.marked }

    Component { id: button; Button { text: host.markedMnemonic } }
    Component { id: toolButton; ToolButton { text: host.markedMnemonic } }
    Component { id: tabButton; TabButton { text: host.markedMnemonic } }
    Component { id: menuItem; MenuItem { text: host.markedMnemonic } }
    Component { id: itemDelegate; ItemDelegate { text: host.markedMnemonic } }
    Component { id: checkDelegate; CheckDelegate { text: host.markedMnemonic } }
    Component { id: checkBox; CheckBox { text: host.marked } }
    Component { id: radioButton; RadioButton { text: host.marked } }
    Component { id: toggle; Switch { text: host.marked } }
    Component { id: label; Label { text: host.marked } }
    Component { id: comboBox; ComboBox { model: [host.marked, "Kitchen"] } }
    Component { id: dialog; Dialog { title: host.marked } }
    Component {
        id: menu
        Menu {
            Action { text: host.markedMnemonic }
        }
    }
    // Entries as long as a menu of three playlists named alike, and one that fits.
    readonly property string alike: "Songs for the Long Drive North Through the Mountains, Volume "
    Component {
        id: alikeMenu
        Menu {
            MenuItem { text: host.alike + "1" }
            MenuItem { text: host.alike + "2" }
            MenuItem { text: "Rock && Roll " + host.alike + "3" }
            MenuItem { text: "Short" }
        }
    }
    Component {
        id: menuBar
        MenuBar {
            Menu { title: host.markedMnemonic }
        }
    }
    Component {
        id: toolTipped
        Rectangle {
            readonly property alias tip: tip
            width: 40; height: 40
            ToolTip { id: tip; text: host.marked; visible: true }
        }
    }

    TestCase {
        name: "PlainTextControls"
        when: windowShown

        // The text items under `item` whose laid-out text holds the name.
        function texts(item, found) {
            if (item.textFormat !== undefined && String(item.text).indexOf("Den") >= 0)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                texts(item.children[i], found)
            return found
        }

        function verifyPlain(item, what) {
            const found = texts(item, [])
            verify(found.length > 0, what + ": no text shows the name")
            for (const text of found) {
                compare(text.textFormat, Text.PlainText, what)
                reference.font = text.font
                fuzzyCompare(text.implicitWidth - text.leftPadding - text.rightPadding,
                             reference.implicitWidth, 1, what)
            }
        }

        function test_controls_data() {
            return [
                { tag: "Button", component: button },
                { tag: "ToolButton", component: toolButton },
                { tag: "TabButton", component: tabButton },
                { tag: "MenuItem", component: menuItem },
                { tag: "ItemDelegate", component: itemDelegate },
                { tag: "CheckDelegate", component: checkDelegate },
                { tag: "CheckBox", component: checkBox },
                { tag: "RadioButton", component: radioButton },
                { tag: "Switch", component: toggle },
                { tag: "Label", component: label },
            ]
        }

        function test_controls(data) {
            verifyPlain(createTemporaryObject(data.component, host), data.tag)
        }

        function test_comboBoxEntries() {
            const box = createTemporaryObject(comboBox, host)
            box.popup.open()
            tryVerify(() => box.popup.opened, 30000)
            verifyPlain(box.popup.contentItem.itemAtIndex(0), "entry")
            box.popup.close()
        }

        function test_menuActionsAndMenuBar() {
            const opened = createTemporaryObject(menu, host)
            opened.open()
            tryVerify(() => opened.opened, 30000)
            verifyPlain(opened.itemAt(0), "action")
            opened.close()
            verifyPlain(createTemporaryObject(menuBar, host), "menu bar")
        }

        // Each shortened entry shows its whole text in a tip while highlighted, by the pointer
        // or by the arrow keys; an entry that fits shows none, nor does a closed menu.
        function test_shortenedMenuEntriesShowTheirWholeTextInATip() {
            // Entries follow the pointer as on a desktop (the off-screen platform says no; the
            // entries read the setting when they are placed in the open menu).
            Qt.styleHints.useHoverEffects = true
            const shown = createTemporaryObject(alikeMenu, host)
            shown.open()
            tryVerify(() => shown.opened, 30000)
            waitForRendering(shown.contentItem)
            Qt.styleHints.useHoverEffects = false
            const tip = ToolTip.toolTip
            const whole = [host.alike + "1", host.alike + "2", "Rock & Roll " + host.alike + "3"]
            for (let i = 0; i < 3; ++i) {
                const entry = shown.itemAt(i)
                verify(entry.contentItem.truncated, "entry " + i + " is shortened")
                mouseMove(entry, entry.width / 2, entry.height / 2)
                tryVerify(() => tip.visible && tip.text === whole[i], 30000,
                          "the tip shows entry " + i + " whole")
            }
            mouseMove(shown.itemAt(3), 10, 5)
            tryVerify(() => !tip.visible, 30000, "an entry that fits has no tip")
            shown.currentIndex = 3
            keyClick(Qt.Key_Up)
            tryVerify(() => tip.visible && tip.text === whole[2], 30000,
                      "the tip follows the arrow keys")
            shown.close()
            tryVerify(() => !tip.visible, 30000, "the tip goes with the menu")
        }

        function test_dialogTitle() {
            const shown = createTemporaryObject(dialog, host)
            shown.open()
            tryVerify(() => shown.opened, 30000)
            verifyPlain(shown.header, "dialog title")
            shown.close()
        }

        function test_toolTip() {
            const item = createTemporaryObject(toolTipped, host)
            tryVerify(() => item.tip.opened, 30000)
            verifyPlain(item.tip.contentItem, "tool tip")
        }
    }
}
