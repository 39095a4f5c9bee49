pragma ComponentBehavior: Bound
import QtQuick
import QuilletUI

// Album tiles (cover, title, artist) laid out in a grid of columns between `minColumn` and
// `maxColumn` wide, or in one horizontal row. It stands in for the shared album card, grid and
// row on the pages until those are available; the pages use it only through `albums`, its
// layout properties and `albumOpened`.
Item {
    id: root

    // Rows of page_rows.hpp (albumRowRoles): a list model, or a list of maps.
    required property var albums
    property bool horizontal: false
    property real minColumn: 160
    property real maxColumn: 220
    property real columnSpacing: 20

    signal albumOpened(var albumId)

    readonly property int columns: Math.max(1, Math.floor((width + columnSpacing)
                                                          / (minColumn + columnSpacing)))
    readonly property real tileWidth: horizontal
        ? minColumn
        : Math.min(maxColumn, (width - (columns - 1) * columnSpacing) / columns)

    implicitHeight: horizontal ? strip.height : flow.implicitHeight

    // One album of `albums` as a map; a list model's delegates are made anew when it resets.
    function entry(index) {
        const album = Array.isArray(albums) ? albums[index]
            : { albumId: albums.value(index, "albumId"), title: albums.value(index, "title"),
                artist: albums.value(index, "artist"),
                artworkUrl: albums.value(index, "artworkUrl") }
        // A delegate can be asked before its index is set.
        if (album === undefined || album.title === undefined)
            return { albumId: null, title: "", artist: "", artworkUrl: "" }
        return album
    }

    Component {
        id: tile
        Column {
            id: card
            required property int index
            readonly property var album: root.entry(index)
            objectName: "albumTile"
            width: root.tileWidth
            spacing: 4
            ArtworkView {
                width: card.width
                height: card.width
                url: card.album.artworkUrl
                cornerRadius: 8
                TapHandler { onTapped: root.albumOpened(card.album.albumId) }
            }
            Text {
                width: card.width
                text: card.album.title
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.cloud
            }
            Text {
                width: card.width
                text: card.album.artist
                elide: Text.ElideRight
                font.pixelSize: 12
                color: Theme.textSecondary
            }
        }
    }

    Flow {
        id: flow
        visible: !root.horizontal
        width: root.width
        spacing: root.columnSpacing
        Repeater {
            model: root.horizontal ? 0 : root.albums
            delegate: tile
        }
    }

    Flickable {
        id: strip
        visible: root.horizontal
        width: root.width
        height: row.implicitHeight + 4
        contentWidth: row.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        Row {
            id: row
            spacing: root.columnSpacing
            Repeater {
                model: root.horizontal ? root.albums : 0
                delegate: tile
            }
        }
    }
}
