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

    implicitWidth: 220
    color: Theme.surface

    Component.onCompleted: sidebar.sidebarModel.refresh()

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

    component SidebarRow: Rectangle {
        id: entry

        required property int row
        required property string title
        required property string glyph
        required property string badge

        objectName: "sidebarRow"
        width: parent ? parent.width : 0
        height: 28
        radius: 6
        color: entry.row === sidebar.sidebarModel.selectedRow ? Theme.withOpacity(Theme.accent, 0.22)
                                                             : "transparent"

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

        MouseArea {
            anchors.fill: parent
            onClicked: sidebar.sidebarModel.choose(entry.row)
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
        contentHeight: sections.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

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

            RowLayout {
                width: sections.width
                SectionTitle { text: qsTr("Playlists") }
                Item { Layout.fillWidth: true }
                ToolButton {
                    id: newPlaylistButton
                    objectName: "newPlaylistButton"
                    text: SymbolGlyphs.glyph("plus")
                    background: Item {}
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: newPlaylistButton.text
                        color: newPlaylistButton.hovered ? Theme.cloud : Theme.textSecondary
                        font.pixelSize: 15
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    hoverEnabled: true
                    // The tip goes with a click and comes back only once the pointer has left
                    // the button after the prompt: the prompt that the click opens takes the
                    // hover away and gives it back when it closes, and the tip would show again
                    // (or stay) over a button that the pointer never left.
                    property bool tipDismissed: false
                    onHoveredChanged: if (!hovered && !sidebar.sidebarModel.creating)
                                          tipDismissed = false
                    ToolTip.text: qsTr("New playlist")
                    // For a screen reader its help text, not the glyph.
                    Accessible.name: ToolTip.text
                    ToolTip.visible: hovered && !tipDismissed && !sidebar.sidebarModel.creating
                    ToolTip.delay: 600
                    Layout.topMargin: 8
                    onClicked: {
                        tipDismissed = true
                        sidebar.sidebarModel.creating = true
                    }
                }
            }
            Repeater {
                objectName: "playlistRepeater"
                model: sidebar.sidebarModel.playlistRows
                delegate: SidebarRow {}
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
        // Escape and a click outside close it as "Cancel" does.
        onClosed: if (sidebar.sidebarModel.creating) sidebar.sidebarModel.cancelCreate()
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
