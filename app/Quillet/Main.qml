pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Quillet
import QuilletUI

// The main window: the library browser, titled with the source's name.
Window {
    id: window

    required property AppModel model
    required property MainWindowModel main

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
}
