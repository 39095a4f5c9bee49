import QtQuick
import QtQuick.Window
import QuilletUI
import Quillet

// The window of the scene "mini": the mini player without a title bar, its size following the
// content, first placed at the top right of the screen. It floats above other windows while the
// option "miniOnTop" is on and moves when its background is dragged.
Window {
    id: window

    required property MiniPlayerModel player
    required property WindowScenes scenes
    // The selected zone's signal path, which the badge's popover shows; none: no popover.
    property SignalPathViewModel signalPath: null
    property Component signalPathContent: signalPath ? signalPathView : null

    Component {
        id: signalPathView
        SignalPathView { path: window.signalPath }
    }

    title: qsTr("Mini Player")
    flags: Qt.Window | Qt.FramelessWindowHint
    color: Theme.ink
    width: view.implicitWidth
    height: view.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    Component.onCompleted: {
        x = screen.virtualX + screen.desktopAvailableWidth - width
        y = screen.virtualY
    }

    WindowLevel {
        anchors.fill: parent
        floating: window.player.onTop
    }
    MiniPlayerView {
        id: view
        player: window.player
        scenes: window.scenes
        signalPathContent: window.signalPathContent
    }
    MiniPlayerCommands {
        scenes: window.scenes
    }
}
