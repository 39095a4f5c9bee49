import QtQuick
import QtQuick.Controls
import Quillet

// The two commands that switch between the full window and the mini player. Each window that
// carries them answers their shortcuts while it is in front; a menu shows them with
// `MenuItem { action: commands.switchToMini }`.
Item {
    id: root

    required property WindowScenes scenes
    readonly property alias switchToMini: toMini
    readonly property alias switchToFull: toFull
    readonly property var actions: [toMini, toFull]
    readonly property var shortcuts: ["Ctrl+Shift+M", "Ctrl+Shift+F"]

    // The shortcuts go with the window that carries the commands, not with a menu: the Actions
    // stay free to appear in any menu without a second, competing shortcut.
    Shortcut {
        sequence: "Ctrl+Shift+M"
        onActivated: toMini.trigger()
    }
    Shortcut {
        sequence: "Ctrl+Shift+F"
        onActivated: toFull.trigger()
    }

    Action {
        id: toMini
        text: qsTr("Switch to Mini Player")
        onTriggered: root.scenes.switchTo("mini")
    }
    Action {
        id: toFull
        text: qsTr("Switch to Full Window")
        onTriggered: root.scenes.switchTo("main")
    }
}
