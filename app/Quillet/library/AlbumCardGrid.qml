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

    // The columns are centred as a whole; a short last row (or a single album) starts at the
    // leading edge of the first column.
    Grid {
        id: grid
        x: Math.max(0, (root.width - root.columns * root.cardWidth
                        - (root.columns - 1) * root.columnSpacing) / 2)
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
