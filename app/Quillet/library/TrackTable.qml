pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The multi-column track table with multiple selection: the rows of `rows` in the order given,
// no sorting. A click selects (Ctrl adds, Shift extends), a double-click plays from the row, a
// right-click opens the track menu. Rows are built as they come into view; the last one coming
// into view emits `reachedEnd` (paging), and `playlistEdited` follows a removal from the
// playlist shown.
//
// By keys the table is one stop of the Tab chain: the arrows, Page Up and Down, Home and End move
// the keyboard's row and the selection with it (Shift extends the selection, Ctrl leaves it as it
// is), Ctrl+A selects every row, Space adds the keyboard's row to the selection or takes it out,
// Return plays, the menu key or Shift+F10 opens the menu of the selection. A screen reader finds a
// table of all the rows and columns, of which the rows in view are made, each named by its texts
// and telling its index, the selected ones selected; pressing a row plays as a double-click.
Item {
    id: table

    required property TrackRowsModel rows
    // What a screen reader calls the table.
    property string name: qsTr("Tracks")

    signal reachedEnd()
    signal playlistEdited()

    readonly property int rowHeight: 26
    readonly property int spacing: 8
    // The flexible columns share what the fixed ones leave, in proportion to their ideal widths
    // and never below their minimums.
    readonly property real flexibleWidth: Math.max(0, width - 18 - 48 - 64 - 22 - 6 * spacing - 16)
    readonly property real titleWidth: Math.max(160, flexibleWidth * 260 / 640)
    readonly property real artistWidth: Math.max(100, flexibleWidth * 180 / 640)
    readonly property real albumWidth: Math.max(100, flexibleWidth * 200 / 640)

    implicitWidth: 18 + 260 + 180 + 200 + 48 + 64 + 22 + 6 * spacing + 16
    implicitHeight: header.height + list.contentHeight

    Connections {
        target: table.rows
        function onReachedEnd() { table.reachedEnd() }
        function onPlaylistEdited() { table.playlistEdited() }
    }

    // A plain click on a row of a larger selection selects that row alone only once no second
    // click followed: a double-click acts on the whole selection.
    Timer {
        id: collapse
        property int row: -1
        interval: Qt.styleHints.mouseDoubleClickInterval
        function start(clicked) {
            row = clicked
            restart()
        }
        onTriggered: table.rows.select(row, Qt.NoModifier)
    }

    Component {
        id: menuComponent
        TrackMenu {}
    }

    // The menu shown last; it stays until the next one opens or the view goes.
    property TrackMenu menu: null

    // Pops up the menu of `menuModel` under the pointer, or below `row` (a row item) when given.
    function popupMenu(menuModel, row) {
        if (table.menu)
            table.menu.destroy()
        table.menu = menuComponent.createObject(table, { menuModel: menuModel })
        if (row)
            table.menu.popup(row, 24, row.height)
        else
            table.menu.popup()
        return table.menu
    }
    // Pops up the menu for a right-click on `row` (-1: empty space).
    function openMenu(row) {
        return table.popupMenu(table.rows.tableMenu(row), null)
    }
    // The menu of the selection, from the keyboard, below the keyboard's row.
    function openKeyMenu() {
        const menu = table.popupMenu(table.rows.selectionMenu(), list.currentItem)
        menu.returnKeysTo(list)
        return menu
    }

    // A key pressed while the table has the keys; false for a key the table leaves to others.
    function pressKey(event) {
        const rows = table.rows
        if (event.matches(StandardKey.SelectAll)) {
            rows.selectAll()
            return true
        }
        // A page leaves the row at one edge of the view at the other.
        const page = Math.max(1, Math.floor(list.height / table.rowHeight) - 1)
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
            rows.activateSelection()
            return true
        case Qt.Key_Space:
            rows.toggleCurrent()
            return true
        case Qt.Key_F10:
            if (!(event.modifiers & Qt.ShiftModifier))
                return false
            table.openKeyMenu()
            return true
        case Qt.Key_Menu:
            table.openKeyMenu()
            return true
        default:
            return false
        }
        rows.moveTo(Math.max(0, to), event.modifiers)
        list.positionViewAtIndex(rows.current, ListView.Contain)
        return true
    }

    Row {
        id: header
        objectName: "header"
        x: 8
        height: 24
        spacing: table.spacing

        component HeaderText: Text {
            textFormat: Text.PlainText
            height: header.height
            verticalAlignment: Text.AlignVCenter
            color: Theme.textSecondary
            font.pixelSize: 11
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }

        Item { width: 18; height: 1 }
        HeaderText { width: table.titleWidth; text: qsTr("Title") }
        HeaderText { width: table.artistWidth; text: qsTr("Artist") }
        HeaderText { width: table.albumWidth; text: qsTr("Album") }
        HeaderText { width: 48; text: qsTr("Time") }
        HeaderText { width: 64; text: qsTr("Quality") }
        Item { width: 22; height: 1 }
    }

    Rectangle {
        anchors.top: header.bottom
        width: table.width
        height: 1
        color: Theme.hairline
    }

    // Clicks below the last row: the menu of no tracks.
    MouseArea {
        anchors.fill: list
        acceptedButtons: Qt.RightButton
        onClicked: table.openMenu(-1)
    }

    ListView {
        id: list
        objectName: "trackRows"
        anchors.top: header.bottom
        anchors.topMargin: 1
        anchors.bottom: parent.bottom
        width: table.width
        clip: true
        // A row is made when it comes into view, so the last row's title reports the end then.
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        model: table.rows
        ScrollBar.vertical: ScrollBar {}

        // The keyboard's row is the view's current item: it is kept while scrolled out of view,
        // and with it the keys.
        currentIndex: table.rows.current
        keyNavigationEnabled: false
        activeFocusOnTab: count > 0
        Keys.onPressed: event => event.accepted = table.pressKey(event)
        // Coming in without a row, the keys go to the first row in view.
        onActiveFocusChanged: {
            if (activeFocus && table.rows.current < 0 && count > 0)
                table.rows.current = Math.max(0, indexAt(0, contentY))
        }

        Accessible.role: Accessible.Table
        Accessible.name: table.name
        // The table's columns for a screen reader, which reads its row count from the model.
        readonly property int columnCount: header.children.length

        delegate: MouseArea {
            id: row

            required property int index
            required property string title
            required property string artist
            required property string album
            required property string time
            required property string quality
            required property bool hiRes
            required property bool favorite
            required property bool available
            required property string mark
            required property bool selected
            required property string tableName
            required property string markName

            objectName: "trackRow"
            width: ListView.view.width
            height: table.rowHeight
            focus: index === table.rows.current
            acceptedButtons: Qt.LeftButton | Qt.RightButton

            Accessible.role: Accessible.Row
            Accessible.name: row.tableName
            Accessible.description: row.markName
            Accessible.selectable: true
            Accessible.selected: row.selected
            Accessible.focusable: true
            Accessible.onPressAction: table.rows.activate(row.index)

            onClicked: (mouse) => {
                list.forceActiveFocus(Qt.MouseFocusReason)
                if (mouse.button === Qt.RightButton)
                    table.openMenu(row.index)
                else if (mouse.modifiers === Qt.NoModifier && row.selected
                         && table.rows.selectionCount > 1)
                    collapse.start(row.index)
                else
                    table.rows.select(row.index, mouse.modifiers)
            }
            onDoubleClicked: (mouse) => {
                if (mouse.button !== Qt.LeftButton)
                    return
                collapse.stop()
                table.rows.activate(row.index)
            }

            Rectangle {
                anchors.fill: parent
                color: row.selected ? Theme.withOpacity(Theme.accent, 0.22)
                     : row.index % 2 === 1 ? Theme.withOpacity(Theme.cloud, 0.03) : "transparent"
                // The keyboard's row while the table has the keys.
                border.width: row.activeFocus ? 1 : 0
                border.color: Theme.withOpacity(Theme.accent, 0.8)
            }

            Row {
                x: 8
                height: parent.height
                spacing: table.spacing

                component Cell: Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: Theme.textSecondary
                }

                Item {
                    width: 18
                    height: parent.height
                    NowPlayingMark {
                        anchors.centerIn: parent
                        kind: row.mark
                    }
                }
                Cell {
                    objectName: "titleCell"
                    width: table.titleWidth
                    text: row.title
                    color: row.available ? Theme.cloud : Theme.tertiaryLabel
                    Component.onCompleted: table.rows.rowShown(row.index)
                }
                Cell { width: table.artistWidth; text: row.artist }
                Cell { width: table.albumWidth; text: row.album }
                // The font's digits are all of one width.
                Cell { width: 48; text: row.time }
                Item {
                    width: 64
                    height: parent.height
                    QualityBadge {
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.quality
                        hiRes: row.hiRes
                    }
                }
                Text {
                    objectName: "favoriteButton"
                    textFormat: Text.PlainText
                    width: 22
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: SymbolGlyphs.glyph(row.favorite ? "heart.fill" : "heart")
                    color: row.favorite ? Theme.accent : Theme.withOpacity(Theme.textSecondary, 0.5)
                    font.pixelSize: 12
                    MouseArea {
                        anchors.fill: parent
                        Accessible.role: Accessible.Button
                        Accessible.name: row.favorite ? qsTr("Remove from Favorites")
                                                      : qsTr("Add to Favorites")
                        onClicked: table.rows.toggleFavorite(row.index)
                        // The button's press action (Qt lists it for a button).
                        function accessiblePressAction() {
                            table.rows.toggleFavorite(row.index)
                        }
                    }
                }
            }
        }
    }
}
