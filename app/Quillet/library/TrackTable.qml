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
Item {
    id: table

    required property TrackRowsModel rows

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

    // Pops up the menu for a right-click on `row` (-1: empty space).
    function openMenu(row) {
        if (table.menu)
            table.menu.destroy()
        table.menu = menuComponent.createObject(table, { menuModel: table.rows.tableMenu(row) })
        table.menu.popup()
        return table.menu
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

        delegate: Rectangle {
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

            objectName: "trackRow"
            width: ListView.view.width
            height: table.rowHeight
            color: selected ? Theme.withOpacity(Theme.accent, 0.22)
                 : index % 2 === 1 ? Theme.withOpacity(Theme.cloud, 0.03) : "transparent"

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: (mouse) => {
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
                        onClicked: table.rows.toggleFavorite(row.index)
                    }
                }
            }
        }
    }
}
