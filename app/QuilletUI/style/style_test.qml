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
