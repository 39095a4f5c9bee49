pragma ComponentBehavior: Bound
import QtQuick
import Quillet

// A smart list's page: the track table of the list's tracks, titled with the list's name. The
// main window sets the list with `page.kind` and calls `page.refresh()` when it or the library
// changed; the page does so when shown.
Item {
    id: root

    required property SmartListPageModel page

    readonly property string title: page.title

    Component.onCompleted: page.refresh()
    onVisibleChanged: if (visible) page.refresh()
    Connections {
        target: root.page
        function onKindChanged() { root.page.refresh() }
    }

    TrackTable {
        anchors.fill: parent
        rows: root.page.rows
    }
}
