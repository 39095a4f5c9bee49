pragma ComponentBehavior: Bound
import QtQuick
import Quillet

// A horizontally scrolling row of album cards, 170 points wide and 20 apart, without scroll
// indicators; cards are made as they scroll into view.
ListView {
    id: row

    required property AlbumListModel albums

    signal openAlbum(var albumId)

    orientation: ListView.Horizontal
    spacing: 20
    clip: true
    model: albums
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    implicitHeight: 170 + 6 + 16 + 6 + 16 + 4

    delegate: AlbumCard {
        width: 170
        albums: row.albums
        onOpenAlbum: id => row.openAlbum(id)
    }
}
