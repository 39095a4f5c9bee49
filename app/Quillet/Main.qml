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

    // The app's commands, and the window commands with the switch to the mini player after
    // the window's own.
    MenuBar {
        id: menuBar
        objectName: "menuBar"
        width: parent.width

        Menu {
            title: qsTr("&Quillet")
            MenuItem {
                objectName: "menuSettings"
                text: qsTr("Settings…")
                enabled: window.settings !== null
                onTriggered: window.openSettings()
            }
            MenuSeparator {}
            MenuItem {
                objectName: "menuQuit"
                text: qsTr("Quit Quillet")
                onTriggered: Qt.quit()
            }
        }
        Menu {
            objectName: "windowMenu"
            title: qsTr("&Window")
            MenuItem {
                objectName: "menuMinimize"
                text: qsTr("Minimize")
                onTriggered: window.showMinimized()
            }
            MenuSeparator {}
            MenuItem {
                objectName: "menuSwitchToMini"
                action: window.switchCommands ? window.switchCommands.switchToMini : null
                visible: action !== null
                height: visible ? implicitHeight : 0
            }
            MenuItem {
                objectName: "menuSwitchToFull"
                action: window.switchCommands ? window.switchCommands.switchToFull : null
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
