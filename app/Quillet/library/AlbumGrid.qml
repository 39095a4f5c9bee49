pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet

// A vertically scrolling grid of album cards, in the order of `albums`: as many columns of 160 to
// 220 points as fit, 20 points apart, 22 between rows, the grid centred, 20 points of padding.
// Cards are made only as they scroll into view and reused after, so a grid of many thousand
// albums scrolls smoothly; their artwork loads in the background.
//
// One stop of the Tab chain: the arrow keys move between the cards, Page Up and Page Down by the
// rows in view, Home and End to the ends, and the grid scrolls to the card.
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

    activeFocusOnTab: count > 0
    keyNavigationEnabled: false
    highlightFollowsCurrentItem: false
    Keys.onPressed: event => {
        const pageRows = Math.max(1, Math.floor(height / cellHeight))
        const next = GridNavigation.target(event.key, currentIndex, count, columns, pageRows)
        if (next < 0) return
        currentIndex = next
        positionViewAtIndex(next, GridView.Contain)
        event.accepted = true
    }
    // The keys come to the grid (by Tab, or a click beside the cards): they start from the card
    // they left, or from the first card in view when that one is out of view.
    onActiveFocusChanged: {
        if (!activeFocus || count === 0) return
        const top = Math.floor(currentIndex / columns) * cellHeight
        if (currentIndex >= 0 && top >= contentY && top + cellHeight <= contentY + height) return
        currentIndex = Math.min(count - 1, Math.max(0, Math.ceil(contentY / cellHeight)) * columns)
    }

    TapHandler {
        onTapped: grid.forceActiveFocus(Qt.MouseFocusReason)
    }

    delegate: FocusScope {
        id: cell

        required property int index
        required property var albumId
        required property string title
        required property string artistName
        required property url artworkUrl
        required property string quality
        required property bool hiRes

        width: grid.cellWidth
        height: grid.cellHeight
        focus: GridView.isCurrentItem
        onActiveFocusChanged: if (activeFocus) grid.currentIndex = index

        AlbumCard {
            anchors.centerIn: parent
            width: grid.cardWidth
            focus: true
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
