pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The light track list: one row per track of `rows`, with disc headers and a second line as the
// model's `showDisc` and `showAlbum` ask. A double-click plays from the row, a right-click opens
// the menu of the row's track.
//
// The list lies in a page that scrolls as a whole in `flickable`: it is as tall as all its rows,
// but rows are made only for the part of it that the page shows, and reused as the page scrolls,
// so an album of hundreds of tracks opens as one of ten. A row's height follows from what it
// shows (a second line, a disc header), so the list knows where every row lies without making
// the rows above it.
//
// By keys the list is one stop of the Tab chain: the arrows, Page Up and Down, Home and End move
// the keyboard's row, scrolling the page around the list to it; Return or Space plays from it, the
// menu key or Shift+F10 opens its menu. A screen reader finds a list of the rows made, each named
// by its texts; pressing one plays from it.
Item {
    id: trackList

    required property TrackRowsModel rows
    // What a screen reader calls the list.
    property string name: qsTr("Tracks")
    // The view in which the page scrolls (a ScrollView's contentItem).
    required property Flickable flickable

    // The heights of the parts of an entry: the row of one line with the hairline below it, the
    // second line, and the disc header above the row (with its gap above, but on the first row).
    FontMetrics {
        id: titleMetrics
        font.pixelSize: 13
    }
    FontMetrics {
        id: secondLineMetrics
        font.pixelSize: 10
    }
    FontMetrics {
        id: headerMetrics
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    readonly property real titleHeight: Math.ceil(titleMetrics.height)
    readonly property real secondLineHeight: Math.ceil(secondLineMetrics.height)
    readonly property real lineRowHeight: titleHeight + 14 + 1
    readonly property real secondLineStep: 2 + secondLineHeight
    readonly property real headerStep: Math.ceil(headerMetrics.height) + 4
    readonly property real headerGap: 14
    readonly property real tallestEntry: headerGap + headerStep + lineRowHeight + secondLineStep

    // Counts the layouts of the rows: what is placed by `entryTop` is bound to it.
    property int layouts: 0

    // The top of the entry of row `index` in the list (the list's height for the row count).
    function entryTop(index) {
        const rows = trackList.rows
        // Read so that the bindings that place by it follow each new layout.
        void trackList.layouts
        const headers = rows.discHeadersBefore(index)
        const gaps = Math.max(0, headers - rows.discHeadersBefore(1))
        return index * trackList.lineRowHeight
            + rows.secondLinesBefore(index) * trackList.secondLineStep
            + headers * trackList.headerStep + gaps * trackList.headerGap
    }
    // The height of row `index`'s disc header, with its gap; 0 without one.
    function headerHeight(index) {
        const rows = trackList.rows
        if (rows.discHeadersBefore(index + 1) === rows.discHeadersBefore(index))
            return 0
        return (index > 0 ? trackList.headerGap : 0) + trackList.headerStep
    }
    // The height of row `index` itself, below its header and above its hairline.
    function rowHeight(index) {
        const rows = trackList.rows
        const second = rows.secondLinesBefore(index + 1) > rows.secondLinesBefore(index)
        return trackList.lineRowHeight - 1 + (second ? trackList.secondLineStep : 0)
    }
    // The row whose entry holds `y` of the list.
    function rowAt(y) {
        let low = 0
        let high = trackList.rows.count - 1
        while (low < high) {
            const middle = (low + high + 1) >> 1
            if (trackList.entryTop(middle) <= y)
                low = middle
            else
                high = middle - 1
        }
        return low
    }

    readonly property real contentHeight: entryTop(rows.count)
    implicitWidth: 480
    implicitHeight: contentHeight

    // The list's top in the page's content, read through every item between them.
    readonly property real pageTop: {
        let top = 0
        for (let item = trackList; item && item !== flickable.contentItem; item = item.parent)
            top += item.y
        return top
    }
    // The part of the list that the page shows, in the list's own coordinates, and the first row
    // there (-1 while none is shown).
    readonly property real shownTop: Math.max(0, flickable.contentY - pageTop)
    readonly property real shownBottom: Math.min(contentHeight,
                                                 flickable.contentY - pageTop + flickable.height)
    readonly property int firstShown: rows.count > 0 && shownBottom > shownTop ? rowAt(shownTop)
                                                                              : -1

    Component.onCompleted: place()
    onFirstShownChanged: place()
    Connections {
        target: trackList.rows
        // The view has taken the new rows already: the model tells the layout after them.
        function onListLayoutChanged() {
            ++trackList.layouts
            trackList.place()
        }
    }

    // Puts the first row shown at the top of the view, which lies there in the list.
    property bool placing: false
    function place() {
        if (trackList.firstShown < 0 || trackList.firstShown >= list.count)
            return
        trackList.placing = true
        // Takes a new height or new rows now, not at the next frame.
        list.forceLayout()
        list.positionViewAtIndex(trackList.firstShown, ListView.Beginning)
        trackList.placing = false
    }
    // Whether the view shows the first row shown at its top; it moves its content by itself at
    // times (a new list, a new current row).
    function placed() {
        const first = list.itemAtIndex(trackList.firstShown)
        return trackList.firstShown < 0
            || (first !== null && Math.abs(first.y - list.contentY) < 0.5)
    }

    Component {
        id: menuComponent
        TrackMenu {}
    }

    // The menu shown last; it stays until the next one opens or the view goes.
    property TrackMenu menu: null

    // Pops up the menu for a right-click on `row`, or below `rowItem` when given.
    function openMenu(row, rowItem) {
        if (trackList.menu)
            trackList.menu.destroy()
        trackList.menu = menuComponent.createObject(trackList,
                                                    { menuModel: trackList.rows.listMenu(row) })
        if (rowItem)
            trackList.menu.popup(rowItem, 32, rowItem.height)
        else
            trackList.menu.popup()
        return trackList.menu
    }
    // The menu of the keyboard's row, from the keyboard.
    function openKeyMenu() {
        const rowItem = list.currentItem ? list.currentItem.row : null
        const menu = trackList.openMenu(trackList.rows.current, rowItem)
        menu.returnKeysTo(list)
        return menu
    }

    // Scrolls the page so that row `index` is whole in view, with its disc header when the page
    // goes up to it.
    function reveal(index) {
        const view = trackList.flickable
        if (index < 0 || index >= trackList.rows.count)
            return
        const top = trackList.pageTop + trackList.entryTop(index)
        const bottom = top + trackList.headerHeight(index) + trackList.rowHeight(index)
        if (top < view.contentY)
            view.contentY = top
        else if (bottom > view.contentY + view.height)
            view.contentY = bottom - view.height
    }

    // A key pressed while the list has the keys; false for a key the list leaves to others.
    function pressKey(event) {
        const rows = trackList.rows
        // A page leaves the row at one edge of the view at the other.
        const page = Math.max(1, Math.floor(trackList.flickable.height / trackList.lineRowHeight)
                                 - 1)
        const from = rows.current
        let to = -1
        switch (event.key) {
        case Qt.Key_Up: to = from - 1; break
        case Qt.Key_Down: to = from + 1; break
        case Qt.Key_PageUp: to = from - page; break
        case Qt.Key_PageDown: to = Math.max(from, 0) + page; break
        case Qt.Key_Home: to = 0; break
        case Qt.Key_End: to = rows.count - 1; break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            rows.playFrom(from)
            return true
        case Qt.Key_F10:
            if (!(event.modifiers & Qt.ShiftModifier))
                return false
            trackList.openKeyMenu()
            return true
        case Qt.Key_Menu:
            trackList.openKeyMenu()
            return true
        default:
            return false
        }
        rows.current = Math.max(0, Math.min(to, rows.count - 1))
        trackList.reveal(rows.current)
        return true
    }

    // A view of the rows as tall as the page's view, kept over the part of the list that the page
    // shows: its first row is the first row shown, at that row's place in the list.
    ListView {
        id: list
        objectName: "trackRows"
        width: trackList.width
        y: trackList.firstShown >= 0 ? trackList.entryTop(trackList.firstShown) : 0
        height: trackList.firstShown < 0 ? 0
              : Math.min(trackList.contentHeight - y,
                         trackList.flickable.height + trackList.tallestEntry)
        clip: true
        interactive: false
        reuseItems: true
        cacheBuffer: Math.round(2 * trackList.lineRowHeight)
        highlightFollowsCurrentItem: false
        model: trackList.rows
        onContentYChanged: {
            if (!trackList.placing && !trackList.placed())
                Qt.callLater(trackList.place)
        }
        onHeightChanged: trackList.place()

        currentIndex: trackList.rows.current
        keyNavigationEnabled: false
        activeFocusOnTab: count > 0
        Keys.onPressed: event => event.accepted = trackList.pressKey(event)
        // Coming in without a row, the keys go to the first row.
        onActiveFocusChanged: {
            if (activeFocus && trackList.rows.current < 0 && count > 0)
                trackList.rows.current = 0
        }

        Accessible.role: Accessible.List
        Accessible.name: trackList.name

        delegate: Item {
            id: entry

            required property int index
            required property string title
            required property string time
            required property string quality
            required property bool hiRes
            required property bool favorite
            required property bool available
            required property string mark
            required property bool current
            required property string trackNumber
            required property string subtitle
            required property bool hasSubtitle
            required property string discHeader
            required property int discHeaderTop
            required property string listName
            required property string markName
            readonly property alias row: row
            readonly property real headerHeight: discHeader !== ""
                                                 ? discHeaderTop + trackList.headerStep : 0

            objectName: "trackRow"
            width: ListView.view.width
            height: headerHeight + row.height + 1

            Text {
                objectName: "discHeader"
                textFormat: Text.PlainText
                visible: entry.discHeader !== ""
                height: entry.headerHeight
                topPadding: entry.discHeaderTop
                bottomPadding: 4
                text: entry.discHeader
                color: Theme.cloud
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }

            MouseArea {
                id: row
                objectName: "listRow"
                y: entry.headerHeight
                width: parent.width
                height: trackList.lineRowHeight - 1
                        + (entry.hasSubtitle ? trackList.secondLineStep : 0)
                // Set by the view once the row is in it: a row made with the keys already on it
                // would lose them to the row that had them.
                focus: entry.ListView.isCurrentItem
                acceptedButtons: Qt.LeftButton | Qt.RightButton

                Accessible.role: Accessible.ListItem
                Accessible.name: entry.listName
                Accessible.description: entry.markName
                Accessible.focusable: true
                Accessible.onPressAction: trackList.rows.playFrom(entry.index)

                onClicked: (mouse) => {
                    trackList.rows.current = entry.index
                    list.forceActiveFocus(Qt.MouseFocusReason)
                    if (mouse.button === Qt.RightButton)
                        trackList.openMenu(entry.index)
                }
                onDoubleClicked: (mouse) => {
                    if (mouse.button === Qt.LeftButton)
                        trackList.rows.playFrom(entry.index)
                }
                onActiveFocusChanged: if (activeFocus) trackList.reveal(entry.index)

                // The keyboard's row while the list has the keys.
                Rectangle {
                    anchors.fill: parent
                    visible: row.activeFocus
                    color: Theme.withOpacity(Theme.accent, 0.12)
                    border.width: 1
                    border.color: Theme.withOpacity(Theme.accent, 0.8)
                }

                Row {
                    id: line
                    x: 6
                    width: parent.width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    Item {
                        width: 26
                        height: texts.height
                        NowPlayingMark {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: entry.current
                            kind: entry.mark
                        }
                        Text {
                            objectName: "trackNumber"
                            textFormat: Text.PlainText
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !entry.current
                            text: entry.trackNumber
                            color: Theme.textSecondary
                            font.pixelSize: 12
                        }
                    }

                    Column {
                        id: texts
                        width: line.width - 26 - trailing.width - 2 * line.spacing
                        spacing: 2

                        Text {
                            objectName: "title"
                            textFormat: Text.PlainText
                            width: parent.width
                            height: trackList.titleHeight
                            text: entry.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: entry.available ? Theme.cloud : Theme.tertiaryLabel
                            font.pixelSize: 13
                        }
                        Text {
                            objectName: "secondLine"
                            textFormat: Text.PlainText
                            width: parent.width
                            height: trackList.secondLineHeight
                            visible: entry.hasSubtitle
                            text: entry.subtitle
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.textSecondary
                            font.pixelSize: 10
                        }
                    }

                    Row {
                        id: trailing
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12

                        Text {
                            objectName: "favoriteMark"
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            visible: entry.favorite
                            text: SymbolGlyphs.glyph("heart.fill")
                            color: Theme.accent
                            font.pixelSize: 10
                        }
                        QualityBadge {
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.quality
                            hiRes: entry.hiRes
                        }
                        // The font's digits are all of one width.
                        Text {
                            textFormat: Text.PlainText
                            width: 52
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignRight
                            text: entry.time
                            color: Theme.textSecondary
                            font.pixelSize: 12
                        }
                    }
                }
            }

            Rectangle {
                y: row.y + row.height
                width: parent.width
                height: 1
                color: Theme.hairline
                opacity: 0.4
            }
        }
    }
}
