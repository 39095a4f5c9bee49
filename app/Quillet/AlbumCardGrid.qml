pragma ComponentBehavior: Bound
import QtQuick
import Quillet

// Album cards in centred columns between `minColumn` and `maxColumn` wide, for a page that
// scrolls as a whole: the grid takes the height of all its rows and does not scroll itself.
Item {
    id: root

    required property AlbumListModel albums
    property real minColumn: 160
    property real maxColumn: 220
    property real columnSpacing: 20
    property real rowSpacing: 22

    signal openAlbum(var albumId)

    readonly property int columns: Math.max(1, Math.floor((width + columnSpacing)
                                                          / (minColumn + columnSpacing)))
    readonly property real cardWidth: Math.max(
        0, Math.min(maxColumn, (width - (columns - 1) * columnSpacing) / columns))

    implicitHeight: grid.implicitHeight

    Grid {
        id: grid
        anchors.horizontalCenter: parent.horizontalCenter
        columns: root.columns
        columnSpacing: root.columnSpacing
        rowSpacing: root.rowSpacing

        Repeater {
            model: root.albums
            delegate: AlbumCard {
                width: root.cardWidth
                albums: root.albums
                onOpenAlbum: id => root.openAlbum(id)
            }
        }
    }
}
