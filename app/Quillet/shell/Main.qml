import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quillet
import QuilletUI

// The main window: the menu bar and the library browser, titled with the source's name.
Window {
    id: window

    required property AppModel model
    required property MainWindowModel main
    // The settings window's model; none: the window has no settings window (the tests).
    property SettingsWindowModel settings: null
    // The commands that switch to the mini player and back (MiniPlayerCommands), set by the app
    // once its window scenes exist; none: the Window menu leaves them out.
    property Item switchCommands: null

    title: window.main.title
    width: 1320
    height: 820
    minimumWidth: 1000
    minimumHeight: 640
    color: Theme.ink
    visible: true

    // A menu entry with its keyboard shortcut drawn at its right, as desktop menus show them. The
    // shortcut is in the secondary text colour, readable on the menu; on the highlight both are
    // in the highlight's text colour, and both dim when the entry is disabled.
    component CommandItem: MenuItem {
        id: command
        property string shortcutText
        contentItem: Item {
            implicitWidth: label.implicitWidth + keys.implicitWidth + 32
            implicitHeight: label.implicitHeight
            Text {
                id: label
                objectName: "commandText"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: command.text
                textFormat: Text.PlainText
                font: command.font
                color: !command.enabled ? command.palette.mid
                       : command.highlighted ? command.palette.highlightedText
                       : command.palette.windowText
            }
            Text {
                id: keys
                objectName: "shortcutText"
                textFormat: Text.PlainText
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: command.shortcutText
                font: command.font
                color: !command.enabled ? command.palette.mid
                       : command.highlighted ? command.palette.highlightedText : Theme.textSecondary
            }
        }
    }

    // A menu as wide as its widest entry: a menu keeps its style's width otherwise, and an
    // entry's shortcut is drawn over its text and past the menu's edge.
    component CommandMenu: Menu {
        id: menu
        width: {
            let widest = menu.implicitWidth
            for (let i = 0; i < menu.count; ++i) {
                const entry = menu.itemAt(i)
                if (entry)
                    widest = Math.max(widest, entry.implicitWidth + menu.leftPadding
                                      + menu.rightPadding)
            }
            return widest
        }
    }

    // The app's commands, and the window commands with the switch to the mini player after
    // the window's own.
    MenuBar {
        id: menuBar
        objectName: "menuBar"
        width: parent.width

        CommandMenu {
            title: qsTr("&Quillet")
            CommandItem {
                objectName: "menuSettings"
                text: qsTr("Settings…")
                shortcutText: "Ctrl+,"
                enabled: window.settings !== null
                onTriggered: window.openSettings()
            }
            MenuSeparator {}
            CommandItem {
                objectName: "menuQuit"
                text: qsTr("Quit Quillet")
                shortcutText: "Ctrl+Q"
                onTriggered: Qt.quit()
            }
        }
        CommandMenu {
            objectName: "windowMenu"
            title: qsTr("&Window")
            MenuItem {
                objectName: "menuMinimize"
                text: qsTr("Minimize")
                onTriggered: window.showMinimized()
            }
            MenuSeparator {}
            CommandItem {
                objectName: "menuSwitchToMini"
                action: window.switchCommands ? window.switchCommands.switchToMini : null
                shortcutText: "Ctrl+Shift+M"
                visible: action !== null
                height: visible ? implicitHeight : 0
            }
            CommandItem {
                objectName: "menuSwitchToFull"
                action: window.switchCommands ? window.switchCommands.switchToFull : null
                shortcutText: "Ctrl+Shift+F"
                visible: action !== null
                height: visible ? implicitHeight : 0
            }
        }
    }
    // The platform's standard settings command.
    Shortcut {
        sequence: "Ctrl+,"
        enabled: window.settings !== null
        onActivated: window.openSettings()
    }
    // Ctrl+Q quits from every window of the app: the mini player and the settings too.
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    MainView {
        anchors.top: menuBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        main: window.main
        app: window.model
    }

    // The settings window, opened by "Library Settings…" of the window and of its source footer.
    Loader {
        id: settingsWindow
        active: window.settings !== null
        sourceComponent: SettingsWindow {
            settings: window.settings
        }
    }
    // The settings window, for the app to keep its place between runs.
    readonly property Window settingsWindow: settingsWindow.item
    function openSettings() {
        if (settingsWindow.item)
            settingsWindow.item.open()
    }
    Connections {
        target: window.main
        function onLibrarySettingsRequested() {
            window.openSettings()
        }
    }
}
