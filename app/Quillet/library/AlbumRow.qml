pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet

// A horizontally scrolling row of album cards, 170 points wide and 20 apart; cards are made as
// they scroll into view. A row wider than the view shows its scroll bar, and Shift with the wheel
// (or a sideways wheel) moves it. One stop of the Tab chain: Left and Right move between the
// cards, Home and End to the ends, and the row scrolls to the card.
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
    activeFocusOnTab: count > 0
    highlightFollowsCurrentItem: true
    highlightMoveDuration: 0
    // The keys come with the first entry current when none is.
    onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Home && event.key !== Qt.Key_End) return
        currentIndex = event.key === Qt.Key_Home ? 0 : count - 1
        event.accepted = true
    }

    ScrollBar.horizontal: ScrollBar {
        objectName: "rowScrollBar"
        policy: wheel.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }
    RowWheel {
        id: wheel
        row: row
    }

    delegate: AlbumCard {
        required property int index
        width: 170
        albums: row.albums
        focus: ListView.isCurrentItem
        onActiveFocusChanged: if (activeFocus) row.currentIndex = index
        onOpenAlbum: id => row.openAlbum(id)
    }
}
