pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet

// A vertically scrolling grid of album cards, in the order of `albums`: as many columns of 160 to
// 220 points as fit, 20 points apart, 22 between rows, the grid centred, 20 points of padding.
// Cards are made only as they scroll into view and reused after, so a grid of many thousand
// albums scrolls smoothly; their artwork loads in the background.
GridView {
    id: grid

    required property AlbumListModel albums

    signal openAlbum(var albumId)

    readonly property int columns: Math.max(1, Math.floor((width - 40 + 20) / (160 + 20)))
    readonly property real cardWidth: Math.max(
        0, Math.min(220, (width - 40 - (columns - 1) * 20) / columns))

    clip: true
    model: albums
    reuseItems: true
    cacheBuffer: 600
    cellWidth: cardWidth + 20
    cellHeight: cardWidth + 6 + 16 + 6 + 16 + 22
    leftMargin: Math.max(0, (width - columns * cellWidth) / 2)
    topMargin: 20 - 11
    bottomMargin: 20 - 11
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    delegate: Item {
        id: cell

        required property var albumId
        required property string title
        required property string artistName
        required property url artworkUrl
        required property string quality
        required property bool hiRes

        width: grid.cellWidth
        height: grid.cellHeight

        AlbumCard {
            anchors.centerIn: parent
            width: grid.cardWidth
            albums: grid.albums
            albumId: cell.albumId
            title: cell.title
            artistName: cell.artistName
            artworkUrl: cell.artworkUrl
            quality: cell.quality
            hiRes: cell.hiRes
            onOpenAlbum: id => grid.openAlbum(id)
        }
    }
}
