import QtQuick
import QtQuick.Window
import Quillet
import QuilletUI

// The main window: the library browser, titled with the source's name.
Window {
    id: window

    required property AppModel model
    required property MainWindowModel main
    // The settings window's model; none: the window has no settings window (the tests).
    property SettingsWindowModel settings: null

    title: window.main.title
    width: 1320
    height: 820
    minimumWidth: 1000
    minimumHeight: 640
    color: Theme.ink
    visible: true

    MainView {
        anchors.fill: parent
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
    Connections {
        target: window.main
        function onLibrarySettingsRequested() {
            if (settingsWindow.item)
                settingsWindow.item.open()
        }
    }
}
