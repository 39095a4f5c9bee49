pragma ComponentBehavior: Bound
import QtQuick
import Quillet
import QuilletUI

// The tracks page: the focus chips (given by the main window as `chips`) above the track table
// of the whole library, paged in as the table's last row comes into view. It refreshes when
// shown and when the app model `app` reports a new library version or focus.
Item {
    id: root

    required property TracksPageModel page
    // The app model (its libraryVersionChanged and focusChanged signals).
    property QtObject app: null
    // The active focus filters, drawn above the table; none when not given.
    property Component chips: null

    readonly property string title: page.title
    readonly property string subtitle: page.subtitle

    Component.onCompleted: page.refresh()
    onVisibleChanged: if (visible) page.refresh()
    Connections {
        target: root.app
        ignoreUnknownSignals: true
        function onLibraryVersionChanged() { root.page.refresh() }
        function onFocusChanged() { root.page.refresh() }
    }

    Column {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: chipsLoader
            width: parent.width
            sourceComponent: root.chips
            active: root.chips !== null
        }

        TrackTable {
            width: parent.width
            height: parent.height - chipsLoader.height
            rows: root.page.rows
        }
    }
}
