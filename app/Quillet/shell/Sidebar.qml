pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillet
import QuilletUI

// The leading column of the main window: the library pages, the smart playlists and the user's
// playlists, each row selecting its page; a button that creates a playlist; the source footer
// pinned at the bottom, with the list scrolling above it. The playlists load when it is shown and
// again when the app model `app` reports a new playlists version.
Rectangle {
    id: sidebar

    required property SidebarModel sidebarModel
    required property SourceFooterModel sourceModel
    // The app model (its playlistsVersionChanged signal).
    property QtObject app: null

    // The rows of the three sections.
    readonly property int rowCount: sidebarModel.libraryRows.count + sidebarModel.smartRows.count
                                    + sidebarModel.playlistRows.count

    implicitWidth: 220
    color: Theme.surface

    Component.onCompleted: sidebar.sidebarModel.refresh()

    // Gives the keys to the selected row.
    function takeKeys() {
        rows.forceActiveFocus(Qt.OtherFocusReason)
    }

    Connections {
        target: sidebar.app
        ignoreUnknownSignals: true
        function onPlaylistsVersionChanged() { sidebar.sidebarModel.refresh() }
    }

    Connections {
        target: sidebar.sidebarModel
        function onCreatingChanged() {
            if (sidebar.sidebarModel.creating)
                newPlaylist.open()
            else
                newPlaylist.close()
        }
    }

    component SectionTitle: Text {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: 11
        font.weight: Font.DemiBold
        leftPadding: 10
        topPadding: 12
        bottomPadding: 4
    }

    // A row of the list. The selected row holds the list's keyboard focus; a screen reader reads
    // its title, the playlist's track count and whether it is selected, and its press action
    // selects it as a click does.
    component SidebarRow: Rectangle {
        id: entry

        required property int row
        required property string title
        required property string glyph
        required property string badge
        readonly property bool selected: entry.row === sidebar.sidebarModel.selectedRow

        objectName: "sidebarRow"
        width: parent ? parent.width : 0
        height: 28
        radius: 6
        // Brighter while the list has the keyboard focus.
        color: !entry.selected ? "transparent"
             : Theme.withOpacity(Theme.accent, rows.activeFocus ? 0.4 : 0.22)
        focus: entry.selected
        onActiveFocusChanged: if (activeFocus) list.reveal(entry)

        Accessible.role: Accessible.ListItem
        Accessible.name: entry.title
        Accessible.description: entry.badge !== "" ? qsTr("%1 tracks").arg(entry.badge) : ""
        Accessible.selectable: true
        Accessible.selected: entry.selected
        Accessible.focusable: true
        Accessible.onPressAction: sidebar.sidebarModel.choose(entry.row)

        // A title too long for the row is shortened at its end; while the pointer is over the row,
        // or the row has the keys, a tip shows it whole, so that rows shortened to the same text
        // (playlists named alike) can be told apart. (A screen reader reads the whole title.)
        ToolTip.visible: titleText.truncated && (hover.hovered || entry.activeFocus)
        ToolTip.delay: 300
        ToolTip.text: entry.title
        HoverHandler { id: hover }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 8

            Text {
                textFormat: Text.PlainText
                text: entry.glyph
                color: Theme.accent
                font.pixelSize: 13
                Layout.preferredWidth: 16
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                id: titleText
                objectName: "rowTitle"
                textFormat: Text.PlainText
                text: entry.title
                color: Theme.cloud
                font.pixelSize: 13
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Text {
                objectName: "badge"
                textFormat: Text.PlainText
                visible: entry.badge !== ""
                text: entry.badge
                color: Theme.textSecondary
                font.pixelSize: 11
            }
        }

        // A click selects the row and gives the list the keys. (Only the row under the pointer:
        // a tap handler of the default policy hands a tap to every row there.)
        TapHandler {
            gesturePolicy: TapHandler.WithinBounds
            onTapped: {
                sidebar.sidebarModel.choose(entry.row)
                rows.forceActiveFocus(Qt.MouseFocusReason)
            }
        }
    }

    Flickable {
        id: list
        objectName: "sidebarList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        anchors.margins: 8
        clip: true
        contentHeight: rows.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // Scrolls as little as shows all of `row`.
        function reveal(row) {
            const top = row.mapToItem(rows, 0, 0).y
            if (top < list.contentY)
                list.contentY = top
            else if (top + row.height > list.contentY + list.height)
                list.contentY = Math.min(top + row.height - list.height,
                                         Math.max(0, list.contentHeight - list.height))
        }

        // The single selectable list of the three sections: Tab comes to its selected row, the
        // arrow keys move the selection (the page follows), Home and End go to the first and the
        // last row.
        FocusScope {
            id: rows
            objectName: "sidebarRows"
            width: list.width
            height: sections.implicitHeight
            activeFocusOnTab: true
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Sidebar")
            Keys.onUpPressed: sidebar.sidebarModel.step(-1)
            Keys.onDownPressed: sidebar.sidebarModel.step(1)
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Home || event.key === Qt.Key_End) {
                    sidebar.sidebarModel.step(event.key === Qt.Key_Home ? -sidebar.rowCount
                                                                         : sidebar.rowCount)
                    event.accepted = true
                }
            }

            Column {
                id: sections
                width: list.width

                SectionTitle { text: qsTr("Library") }
                Repeater {
                    model: sidebar.sidebarModel.libraryRows
                    delegate: SidebarRow {}
                }

                SectionTitle { text: qsTr("Smart Playlists") }
                Repeater {
                    model: sidebar.sidebarModel.smartRows
                    delegate: SidebarRow {}
                }

                // "Playlists" with the place of the new-playlist button, which lies outside the
                // list (after it for Tab, and not one of its rows for a screen reader).
                RowLayout {
                    id: playlistsHeader
                    width: sections.width
                    SectionTitle { text: qsTr("Playlists") }
                    Item { Layout.fillWidth: true }
                    Item {
                        id: newPlaylistPlace
                        implicitWidth: newPlaylistButton.implicitWidth
                        implicitHeight: newPlaylistButton.implicitHeight
                        Layout.topMargin: 8
                    }
                }
                Repeater {
                    objectName: "playlistRepeater"
                    model: sidebar.sidebarModel.playlistRows
                    delegate: SidebarRow {}
                }
            }
        }

        ToolButton {
            id: newPlaylistButton
            objectName: "newPlaylistButton"
            text: SymbolGlyphs.glyph("plus")
            background: Item {}
            FocusRing { visible: newPlaylistButton.visualFocus }
            contentItem: Text {
                textFormat: Text.PlainText
                text: newPlaylistButton.text
                color: newPlaylistButton.hovered ? Theme.cloud : Theme.textSecondary
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            hoverEnabled: true
            // The tip goes with a click and comes back only once the pointer has left the button
            // after the prompt: the prompt that the click opens takes the hover away and gives it
            // back when it closes, and the tip would show again (or stay) over a button that the
            // pointer never left.
            property bool tipDismissed: false
            onHoveredChanged: if (!hovered && !sidebar.sidebarModel.creating)
                                  tipDismissed = false
            ToolTip.text: qsTr("New playlist")
            // For a screen reader its help text, not the glyph.
            Accessible.name: ToolTip.text
            ToolTip.visible: hovered && !tipDismissed && !sidebar.sidebarModel.creating
            ToolTip.delay: 600
            x: newPlaylistPlace.x
            y: playlistsHeader.y + newPlaylistPlace.y
            onClicked: {
                tipDismissed = true
                sidebar.sidebarModel.creating = true
            }
        }
    }

    SourceFooter {
        id: footer
        objectName: "sourceFooter"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        source: sidebar.sourceModel
    }

    // "New Playlist": the name is sent as typed. The field takes the keys when the prompt opens;
    // Return creates the playlist as "Create" does.
    Dialog {
        id: newPlaylist
        objectName: "newPlaylistDialog"
        title: qsTr("New Playlist")
        modal: true
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        // The control that had the keys when it opened (the new-playlist button), which has them
        // again when it closes.
        readonly property KeyReturn opener: KeyReturn {}
        onAboutToShow: {
            opener.clear()
            opener.remember(sidebar.Window.activeFocusItem)
        }
        // Escape and a click outside close it as "Cancel" does.
        onClosed: {
            if (sidebar.sidebarModel.creating) sidebar.sidebarModel.cancelCreate()
            opener.giveBack()
        }
        onOpened: newPlaylistName.forceActiveFocus()

        TextField {
            id: newPlaylistName
            objectName: "newPlaylistName"
            focus: true
            onAccepted: sidebar.sidebarModel.create()
            implicitWidth: 240
            placeholderText: qsTr("Name")
            text: sidebar.sidebarModel.newName
            onTextEdited: sidebar.sidebarModel.newName = text
        }

        footer: DialogButtonBox {
            Button {
                objectName: "createButton"
                text: qsTr("Create")
                onClicked: sidebar.sidebarModel.create()
            }
            Button {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: sidebar.sidebarModel.cancelCreate()
            }
        }
    }
}
