pragma ComponentBehavior: Bound
import QtQuick
import Quillet

// Album cards in centred columns between `minColumn` and `maxColumn` wide, for a page that
// scrolls as a whole in `flickable`: the grid takes the height of all its rows, but cards are made
// only for the rows that the page shows (and a few around them), and reused as the page scrolls,
// so a page with hundreds of albums opens and scrolls as one with a few.
//
// One stop of the Tab chain: the arrow keys move between the cards, Page Up and Page Down by the
// rows that the page shows, Home and End to the ends, and the page scrolls to the card.
FocusScope {
    id: root

    required property AlbumListModel albums
    // The view in which the page scrolls (a ScrollView's contentItem).
    required property Flickable flickable
    property real minColumn: 160
    property real maxColumn: 220
    property real columnSpacing: 20
    property real rowSpacing: 22

    signal openAlbum(var albumId)

    readonly property int columns: Math.max(1, Math.floor((width + columnSpacing)
                                                          / (minColumn + columnSpacing)))
    readonly property real cardWidth: Math.max(
        0, Math.min(maxColumn, (width - (columns - 1) * columnSpacing) / columns))
    readonly property real rowHeight: cardWidth + 6 + 16 + 6 + 16 + rowSpacing
    readonly property int rows: Math.ceil(albums.count / columns)
    // The grid's top in the page's content, read through every item between them.
    readonly property real pageTop: {
        let top = 0
        for (let item = root; item && item !== flickable.contentItem; item = item.parent)
            top += item.y
        return top
    }
    readonly property alias currentIndex: view.currentIndex

    implicitHeight: rows > 0 ? rows * rowHeight - rowSpacing : 0
    activeFocusOnTab: albums.count > 0

    // The page's place of the row of the card at `index`: its top and its bottom.
    function rowTop(index) {
        return pageTop + Math.floor(index / columns) * rowHeight
    }
    function rowBottom(index) {
        return rowTop(index) + rowHeight - rowSpacing
    }
    function inView(index) {
        return index >= 0 && rowTop(index) >= flickable.contentY
            && rowBottom(index) <= flickable.contentY + flickable.height
    }

    // Scrolls the page so that the card at `index` is in view, with a little room around it.
    function reveal(index) {
        const room = Math.min(rowSpacing, Math.max(0, (flickable.height - rowHeight) / 2))
        let y = flickable.contentY
        if (rowTop(index) - room < y)
            y = rowTop(index) - room
        else if (rowBottom(index) + room > y + flickable.height)
            y = rowBottom(index) + room - flickable.height
        flickable.contentY = Math.max(flickable.originY, Math.min(
            y, flickable.originY + flickable.contentHeight - flickable.height))
    }

    Keys.onPressed: event => {
        const pageRows = Math.max(1, Math.floor(flickable.height / rowHeight))
        const next = GridNavigation.target(event.key, view.currentIndex, albums.count, columns,
                                           pageRows)
        if (next < 0) return
        view.currentIndex = next
        reveal(next)
        event.accepted = true
    }
    // The keys come to the grid (by Tab, or a click beside the cards): they start from the card
    // they left, or from the first card in view when that one is out of view.
    onActiveFocusChanged: {
        if (!activeFocus || albums.count === 0 || inView(view.currentIndex)) return
        const firstRow = Math.max(0, Math.ceil((flickable.contentY - pageTop) / rowHeight))
        view.currentIndex = Math.min(albums.count - 1, firstRow * columns)
        reveal(view.currentIndex)
    }

    TapHandler {
        onTapped: root.forceActiveFocus(Qt.MouseFocusReason)
    }

    // A grid view as tall as the page's view, kept over the part of the grid that the page shows:
    // it scrolls with the page (its content position is its place in the grid), so its cards sit
    // where the whole grid would have them.
    GridView {
        id: view
        objectName: "cardView"
        x: Math.max(0, (root.width - root.columns * root.cardWidth
                        - (root.columns - 1) * root.columnSpacing) / 2)
        y: Math.max(0, Math.min(root.height - height, root.flickable.contentY - root.pageTop))
        width: root.columns * cellWidth
        height: Math.min(root.height, root.flickable.height)
        // Kept at its place in the grid also when the view itself moves its content (it goes back
        // to the top when the list is replaced).
        onYChanged: contentY = y
        onContentYChanged: if (contentY !== y) contentY = y
        Component.onCompleted: contentY = y
        focus: true
        interactive: false
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        reuseItems: true
        cacheBuffer: Math.round(root.rowHeight)
        model: root.albums
        cellWidth: root.cardWidth + root.columnSpacing
        cellHeight: root.rowHeight

        delegate: AlbumCard {
            required property int index
            width: root.cardWidth
            albums: root.albums
            focus: GridView.isCurrentItem
            onActiveFocusChanged: if (activeFocus) view.currentIndex = index
            onOpenAlbum: id => root.openAlbum(id)
        }
    }
}
