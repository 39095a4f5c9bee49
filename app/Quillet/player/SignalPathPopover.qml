import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The signal-path popover of a badge, which is its parent: above the badge and inside the
// window, as wide as its content (narrower only when the window is), as tall as its content up
// to the room above the badge, the rest scrolling inside. The size never follows the place: Qt
// resizes a popup that runs out of its window, and a place computed from that size would move it
// and have it resized again, for ever. A second press on the badge is the badge's (its toggle
// closes the popover), and Escape closes it although it never takes the focus.
Popup {
    id: popover

    // The signal path shown on a `SignalPathView`, or, when `content` is set, that view instead.
    // The content's implicit width is the popover's.
    property SignalPathViewModel path: null
    property Component content: null
    // Between the popover and its badge, and between the popover and the window's edges.
    readonly property real gap: 6
    readonly property real edge: 8

    padding: 0
    margins: edge
    closePolicy: Popup.CloseOnPressOutsideParent

    // Sets the size, then the place from it; called on opening and whenever the window or the
    // content's size changes while open.
    function place() {
        const badge = popover.parent
        // The overlay covers the whole window.
        const window = Overlay.overlay
        if (!badge || !window || !view.item)
            return
        const corner = badge.mapToItem(window, 0, 0)
        popover.width = Math.max(0, Math.min(view.item.implicitWidth, window.width - 2 * edge))
        const room = corner.y - gap - edge
        popover.height = Math.max(0, Math.min(view.item.implicitHeight, room))
        const centred = (badge.width - popover.width) / 2
        const leftmost = edge - corner.x
        const rightmost = window.width - edge - corner.x - popover.width
        popover.x = Math.max(leftmost, Math.min(centred, rightmost))
        popover.y = -popover.height - gap
    }

    onAboutToShow: place()
    Connections {
        target: popover.Overlay.overlay
        enabled: popover.visible
        function onWidthChanged() { popover.place() }
        function onHeightChanged() { popover.place() }
    }

    background: Rectangle {
        color: Theme.ink
        radius: 10
    }

    Shortcut {
        sequence: "Escape"
        enabled: popover.opened
        onActivated: popover.close()
    }

    Component {
        id: pathView
        SignalPathView {
            path: popover.path
        }
    }

    contentItem: Flickable {
        objectName: "signalPathScroll"
        clip: true
        contentWidth: width
        contentHeight: view.item ? view.item.height : 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: popover.height < (view.item ? view.item.implicitHeight : 0)
                    ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        Loader {
            id: view
            width: parent.width
            sourceComponent: popover.content ?? (popover.path ? pathView : null)
            Connections {
                target: view.item
                function onImplicitHeightChanged() { popover.place() }
            }
        }
    }
}
