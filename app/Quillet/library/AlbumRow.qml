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

    readonly property bool overflows: contentWidth > width + 1
    ScrollBar.horizontal: ScrollBar {
        objectName: "rowScrollBar"
        policy: row.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    // Moves the row by `pixels` to the right, within its ends.
    function scrollBy(pixels) {
        const last = row.originX + row.contentWidth - row.width
        row.contentX = Math.max(row.originX, Math.min(last, row.contentX + pixels))
    }
    // A sideways wheel moves the row as any horizontal list; Shift turns the wheel sideways.
    WheelHandler {
        objectName: "rowWheel"
        acceptedModifiers: Qt.ShiftModifier
        enabled: row.overflows
        onWheel: event => {
            const steps = event.angleDelta.y !== 0 ? event.angleDelta.y : event.angleDelta.x
            row.scrollBy(-steps / 120 * 190)
        }
    }

    delegate: AlbumCard {
        width: 170
        albums: row.albums
        onOpenAlbum: id => row.openAlbum(id)
    }
}
