pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The light track list: one row per track of `rows`, with disc headers and a second line as the
// model's `showDisc` and `showAlbum` ask. A double-click plays from the row, a right-click opens
// the menu of the row's track. Rows are built as they come into view.
//
// By keys the list is one stop of the Tab chain: the arrows, Page Up and Down, Home and End move
// the keyboard's row, scrolling the page around the list to it; Return or Space plays from it, the
// menu key or Shift+F10 opens its menu. A screen reader finds a list of the rows, each named by
// its texts; pressing one plays from it.
Item {
    id: trackList

    required property TrackRowsModel rows
    // What a screen reader calls the list.
    property string name: qsTr("Tracks")

    implicitWidth: 480
    implicitHeight: list.contentHeight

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

    // The view the list scrolls in: the page around it, else its own.
    function scroller() {
        for (let view = trackList.parent; view; view = view.parent) {
            if (view instanceof Flickable)
                return view
        }
        return list
    }
    // Scrolls the page so that `item` is whole in view.
    function reveal(item) {
        const view = trackList.scroller()
        const top = item.mapToItem(view.contentItem, 0, 0).y
        if (top < view.contentY)
            view.contentY = top
        else if (top + item.height > view.contentY + view.height)
            view.contentY = top + item.height - view.height
    }

    // A key pressed while the list has the keys; false for a key the list leaves to others.
    function pressKey(event) {
        const rows = trackList.rows
        const rowHeight = list.currentItem ? list.currentItem.row.height : 40
        // A page leaves the row at one edge of the view at the other.
        const page = Math.max(1, Math.floor(trackList.scroller().height / rowHeight) - 1)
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
        return true
    }

    ListView {
        id: list
        objectName: "trackRows"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: trackList.rows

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

        delegate: Column {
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

            objectName: "trackRow"
            width: ListView.view.width

            Text {
                objectName: "discHeader"
                textFormat: Text.PlainText
                visible: entry.discHeader !== ""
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
                width: parent.width
                height: line.height + 14
                focus: entry.index === trackList.rows.current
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
                onActiveFocusChanged: if (activeFocus) trackList.reveal(row)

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
                width: parent.width
                height: 1
                color: Theme.hairline
                opacity: 0.4
            }
        }
    }
}
