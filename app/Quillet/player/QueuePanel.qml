pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet
import QuilletUI

// The queue panel: the selected zone's now-playing header, "Up Next" with the autoplay and
// "Clear" buttons, and the queue. A double-click or "Play" jumps to an entry, "Remove", Delete
// or Backspace remove it, and a drag moves it; the rows change only when the server's events
// have reached the model.
Rectangle {
    id: root

    required property QueuePanelModel queue

    color: Theme.surface

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Now playing. A column rather than a layout: the title's height follows its width (it
        // wraps), and a layout that was hidden keeps the one-line height it measured then.
        Column {
            objectName: "header"
            visible: root.queue.hasHeader
            Layout.fillWidth: true
            Layout.margins: 14
            spacing: 8

            ArtworkView {
                url: root.queue.headerArtworkUrl
                cornerRadius: 12
                width: parent.width
                height: width
            }
            Text {
                objectName: "headerTitle"
                textFormat: Text.PlainText
                width: parent.width
                text: root.queue.headerTitle
                color: Theme.cloud
                font.pixelSize: 15
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: root.queue.headerArtist
                color: Theme.textSecondary
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: text !== ""
                text: root.queue.headerAlbum
                color: Theme.textSecondary
                font.pixelSize: 11
                elide: Text.ElideRight
            }
            Row {
                spacing: 6
                QualityBadge {
                    text: root.queue.headerQuality
                    hiRes: root.queue.headerHiRes
                }
                Text {
                    objectName: "headerFormat"
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.queue.headerFormat
                    color: Theme.textSecondary
                    font.pixelSize: 11
                }
            }
        }

        // "Up Next" with autoplay and "Clear".
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 6
            Layout.bottomMargin: 6

            Eyebrow { text: qsTr("Up Next") }
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: autoplay
                objectName: "autoplay"
                implicitWidth: 22
                implicitHeight: 22
                ToolTip.visible: autoplay.hovered
                ToolTip.text: qsTr("Similar music keeps playing when your queue ends.")
                // For a screen reader: its help text, and whether autoplay is on (checked). A click
                // only sends the command; the state follows the zone.
                Accessible.name: ToolTip.text
                checkable: true
                checked: root.queue.autoplayOn
                onToggled: checked = Qt.binding(() => root.queue.autoplayOn)
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: PlayerGlyphs.glyph("infinity")
                    color: root.queue.autoplayOn ? Theme.gold : Theme.textSecondary
                    font.pixelSize: 15
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.queue.toggleAutoplay()
                FocusRing { visible: autoplay.visualFocus }
            }
            AbstractButton {
                id: clear
                objectName: "clear"
                visible: root.queue.hasItems
                implicitWidth: clearText.implicitWidth
                implicitHeight: clearText.implicitHeight
                // Its text is its name for a screen reader too.
                text: qsTr("Clear")
                contentItem: Text {
                    id: clearText
                    textFormat: Text.PlainText
                    text: clear.text
                    color: Theme.gold
                }
                onClicked: root.queue.clear()
                FocusRing { visible: clear.visualFocus }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "queueList"
                anchors.fill: parent
                clip: true
                model: root.queue.rows
                currentIndex: -1
                // A row scrolled out of view is given the next entry that comes into view instead
                // of being deleted while another is made: a wheel run through a long queue makes
                // almost no rows.
                reuseItems: true
                keyNavigationEnabled: true
                highlightFollowsCurrentItem: false
                // A list for the keyboard and a screen reader: Tab comes to its current row
                // (first the playing one) while it has rows, the arrow keys move it, Return plays it, Delete or
                // Backspace removes it, and the menu key or Shift+F10 opens its menu.
                activeFocusOnTab: list.count > 0
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Up Next")
                onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0)
                                          currentIndex = list.playingRow()

                // A changed queue replaces all rows: the keys stay on the row they were on.
                property int keptRow: -1
                Connections {
                    target: root.queue.rows
                    function onModelAboutToBeReset() {
                        list.keptRow = list.currentIndex
                        entryMenu.close()
                    }
                    function onModelReset() {
                        if (list.keptRow >= 0 && list.count > 0)
                            list.currentIndex = Math.min(list.keptRow, list.count - 1)
                    }
                }

                // The row of the playing entry; 0 when none is.
                function playingRow() {
                    for (let i = 0; i < list.count; ++i) {
                        if (root.queue.rows.value(i, "current"))
                            return i
                    }
                    return 0
                }

                Keys.onDeletePressed: if (list.currentIndex >= 0) root.queue.removeRows([list.currentIndex])
                Keys.onReturnPressed: if (list.currentIndex >= 0) root.queue.jumpTo(list.currentIndex)
                Keys.onEnterPressed: if (list.currentIndex >= 0) root.queue.jumpTo(list.currentIndex)
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Backspace && list.currentIndex >= 0) {
                        root.queue.removeRows([list.currentIndex])
                        event.accepted = true
                    } else if ((event.key === Qt.Key_Menu
                                || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier))
                               && list.currentItem) {
                        list.currentItem.openMenu()
                        event.accepted = true
                    }
                }

                // Where a row dropped at `y` (in the list's content) goes: before the row under it,
                // or after it when dropped on its lower half.
                function destinationAt(y) {
                    const row = list.indexAt(0, y)
                    if (row < 0)
                        return y < 0 ? 0 : list.count
                    const item = list.itemAtIndex(row)
                    return y > item.y + item.entryTop + (item.height - item.entryTop) / 2 ? row + 1 : row
                }

                // The rows' menu, one for all: a menu made with each row would make every row that
                // scrolls into view several times as slow to make.
                Menu {
                    id: entryMenu
                    objectName: "entryMenu"
                    // The row it was opened for.
                    property int row: -1
                    function popupFor(row) {
                        entryMenu.row = row
                        entryMenu.popup()
                    }
                    // The keys go back to the list (its row), where the menu came from.
                    onClosed: list.forceActiveFocus()
                    MenuItem {
                        objectName: "play"
                        text: qsTr("Play")
                        onTriggered: root.queue.jumpTo(entryMenu.row)
                    }
                    MenuItem {
                        objectName: "remove"
                        text: qsTr("Remove")
                        onTriggered: root.queue.removeRows([entryMenu.row])
                    }
                }

                delegate: FocusScope {
                    id: row
                    required property int index
                    required property var position
                    required property string title
                    required property string artist
                    required property url artworkUrl
                    required property string durationText
                    required property bool current
                    required property bool past
                    required property bool autoplayHeading
                    readonly property real entryTop: heading.visible ? heading.height : 0

                    objectName: "queueRow"
                    width: ListView.view.width
                    // Known as the row is made: a height that waits for the column's layout is 0
                    // then, and the list makes every row of the queue to fill its view with rows
                    // of no height (all 2,000 of a long queue, each time the queue changes).
                    height: entry.height + (heading.visible ? heading.implicitHeight : 0)

                    // The row's menu, at the row: the menu key.
                    function openMenu() {
                        entryMenu.row = row.index
                        entryMenu.popup(entry, 14, entry.height / 2)
                    }

                    Column {
                        id: rowColumn
                        width: row.width

                        Column {
                            id: heading
                            objectName: "autoplayHeading"
                            visible: row.autoplayHeading
                            topPadding: 8
                            leftPadding: 14
                            rightPadding: 14
                            spacing: 2
                            Eyebrow { text: qsTr("Autoplay") }
                            Text {
                                textFormat: Text.PlainText
                                text: qsTr("Similar music keeps playing when your queue ends.")
                                color: Theme.textSecondary
                                font.pixelSize: 11
                            }
                        }

                        Item {
                            id: entry
                            objectName: "entry"
                            width: row.width
                            height: 44
                            opacity: row.past ? 0.5 : 1

                            // The keyboard focus.
                            Rectangle {
                                anchors.fill: parent
                                visible: pointer.activeFocus
                                color: "transparent"
                                border.color: Theme.accent
                                border.width: 2
                            }

                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 14
                                anchors.rightMargin: 14
                                spacing: 8
                                ArtworkView {
                                    url: row.artworkUrl
                                    cornerRadius: 4
                                    Layout.preferredWidth: 32
                                    Layout.preferredHeight: 32
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 1
                                    Text {
                                        objectName: "entryTitle"
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        text: row.title
                                        color: row.current ? Theme.accent : Theme.cloud
                                        font.weight: row.current ? Font.DemiBold : Font.Normal
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        text: row.artist
                                        color: Theme.textSecondary
                                        font.pixelSize: 11
                                        elide: Text.ElideRight
                                    }
                                }
                                Text {
                                    objectName: "entryDuration"
                                    textFormat: Text.PlainText
                                    text: row.durationText
                                    color: Theme.textSecondary
                                    font.pixelSize: 11
                                }
                            }

                            // Clicks, double-clicks and the drag that moves the row: the row is
                            // dragged rather than the list flicked.
                            MouseArea {
                                id: pointer
                                property real pressY: 0
                                anchors.fill: parent
                                acceptedButtons: Qt.LeftButton | Qt.RightButton
                                preventStealing: true
                                // The row's part that holds the list's keyboard focus, for a screen
                                // reader the list's entry: its press action plays it.
                                focus: true
                                Accessible.role: Accessible.ListItem
                                Accessible.name: row.title + " — " + row.artist
                                Accessible.description: row.current ? qsTr("Playing") : ""
                                Accessible.focusable: true
                                Accessible.selectable: true
                                // The list has no selection: the playing entry is the chosen one.
                                Accessible.selected: row.current
                                Accessible.onPressAction: root.queue.jumpTo(row.index)
                                onPressed: mouse => {
                                    pointer.pressY = mouse.y
                                    list.currentIndex = row.index
                                    list.forceActiveFocus()
                                    if (mouse.button === Qt.RightButton)
                                        entryMenu.popupFor(row.index)
                                }
                                onReleased: mouse => {
                                    if (mouse.button !== Qt.LeftButton
                                            || Math.abs(mouse.y - pointer.pressY) < Application.styleHints.startDragDistance)
                                        return
                                    const dropY = row.y + row.entryTop + mouse.y
                                    root.queue.moveRows([row.index], list.destinationAt(dropY))
                                }
                                onDoubleClicked: mouse => {
                                    if (mouse.button === Qt.LeftButton)
                                        root.queue.jumpTo(row.index)
                                }
                            }

                            readonly property Menu menu: entryMenu
                        }
                    }
                }
            }

            // The empty state over the list.
            Column {
                objectName: "emptyState"
                anchors.centerIn: parent
                visible: !root.queue.hasItems
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: PlayerGlyphs.glyph("music.note.list")
                    color: Theme.textSecondary
                    font.pixelSize: 28
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Queue is empty")
                    color: Theme.cloud
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Double-click a track or album to play.")
                    color: Theme.textSecondary
                    font.pixelSize: 11
                }
            }
        }
    }
}
