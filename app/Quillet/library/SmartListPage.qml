pragma ComponentBehavior: Bound
import QtQuick
import Quillet

// A smart list's page: the track table of the list's tracks, titled with the list's name. The
// main window sets the list with `page.kind`; the page refreshes when shown, when the list
// changes and when the app model `app` reports a new library version.
Item {
    id: root

    required property SmartListPageModel page
    // The app model (its libraryVersionChanged signal).
    property QtObject app: null

    readonly property string title: page.title

    Component.onCompleted: page.refresh()
    onVisibleChanged: if (visible) page.refresh()
    Connections {
        target: root.page
        function onKindChanged() { root.page.refresh() }
    }
    Connections {
        target: root.app
        ignoreUnknownSignals: true
        function onLibraryVersionChanged() { root.page.refresh() }
    }

    TrackTable {
        anchors.fill: parent
        rows: root.page.rows
    }
}
