pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet

// A horizontally scrolling row of album cards, 170 points wide and 20 apart; cards are made as
// they scroll into view. A row wider than the view shows its scroll bar, and Shift with the wheel
// (or a sideways wheel) moves it.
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
    implicitHeight: 170 + 6 + 16 + 6 + 16 + 4 + 10

    ScrollBar.horizontal: ScrollBar {
        objectName: "rowScrollBar"
        policy: wheel.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }
    RowWheel {
        id: wheel
        row: row
    }

    delegate: AlbumCard {
        width: 170
        albums: row.albums
        onOpenAlbum: id => row.openAlbum(id)
    }
}
