pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillet
import QuilletUI

// The page of one playlist: its tracks, "Play", and for a manual playlist the "Playlist" menu with
// renaming and deleting. `title` and `subtitle` are what the main window shows for the page. It
// loads when shown, when the main window gives it another playlist id, and when the app model
// `app` reports a new library or playlists version.
Item {
    id: page

    required property PlaylistPageModel playlist
    // The app model (its libraryVersionChanged and playlistsVersionChanged signals).
    property QtObject app: null

    readonly property string title: playlist.title
    readonly property string subtitle: playlist.subtitle
    // The header above the table shows the subtitle: the window's toolbar leaves it out.
    readonly property bool headerShowsSubtitle: true

    Component.onCompleted: page.playlist.refresh()
    onVisibleChanged: if (visible) page.playlist.refresh()

    Connections {
        target: page.app
        ignoreUnknownSignals: true
        function onLibraryVersionChanged() { page.playlist.refresh() }
        function onPlaylistsVersionChanged() { page.playlist.refresh() }
    }

    Connections {
        target: page.playlist
        function onPlaylistIdChanged() { page.playlist.refresh() }
        function onRenamingChanged() {
            if (page.playlist.renaming)
                renameDialog.open()
            else
                renameDialog.close()
        }
        function onConfirmDeleteChanged() {
            if (page.playlist.confirmDelete)
                deleteDialog.open()
            else
                deleteDialog.close()
        }
    }

    RowLayout {
        id: toolbar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 10

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            Text {
                objectName: "pageTitle"
                textFormat: Text.PlainText
                text: page.title
                color: Theme.cloud
                font.pixelSize: 20
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Text {
                objectName: "pageSubtitle"
                textFormat: Text.PlainText
                text: page.subtitle
                visible: text !== ""
                color: Theme.textSecondary
                font.pixelSize: 12
            }
        }

        OutlineButton {
            objectName: "playButton"
            visible: page.playlist.loaded
            enabled: page.playlist.canPlay
            opacity: !enabled ? 0.4 : down ? 0.7 : 1
            text: SymbolGlyphs.glyph("play.fill") + "  " + qsTr("Play")
            // A screen reader reads the name, without the glyph.
            Accessible.name: qsTr("Play")
            onClicked: page.playlist.play()
        }

        OutlineButton {
            id: playlistButton
            objectName: "playlistMenuButton"
            visible: page.playlist.loaded && page.playlist.manual
            text: SymbolGlyphs.glyph("ellipsis.circle") + "  " + qsTr("Playlist")
            Accessible.name: qsTr("Playlist")
            onClicked: {
                // The prompts that its entries open give the keys back to it.
                promptKeys.clear()
                promptKeys.remember(playlistButton)
                playlistMenu.popup(playlistButton, 0, playlistButton.height)
            }

            Menu {
                id: playlistMenu
                objectName: "playlistMenu"

                MenuItem {
                    objectName: "renameItem"
                    text: qsTr("Rename…")
                    onTriggered: page.playlist.startRename()
                }
                MenuItem {
                    objectName: "deleteItem"
                    text: qsTr("Delete Playlist…")
                    palette.text: Theme.warn
                    onTriggered: page.playlist.confirmDelete = true
                }
            }
        }
    }

    // The tracks, while a playlist is loaded; rows are removed through the table's menu.
    TrackTable {
        id: tracks
        objectName: "playlistTracks"
        anchors.top: toolbar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: page.playlist.loaded
        rows: page.playlist.rows
    }

    KeyReturn {
        id: promptKeys
    }

    // "Rename Playlist": the name is sent as typed.
    Dialog {
        id: renameDialog
        objectName: "renameDialog"
        title: qsTr("Rename Playlist")
        modal: true
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        // The keys go back to the menu's button, which opened it.
        onClosed: {
            page.playlist.renaming = false
            promptKeys.giveBack()
        }
        // The keys go to the name, selected whole so that typing replaces it.
        onOpened: {
            renameField.forceActiveFocus()
            renameField.selectAll()
        }

        TextField {
            id: renameField
            objectName: "renameField"
            implicitWidth: 240
            placeholderText: qsTr("Name")
            text: page.playlist.name
            onTextEdited: page.playlist.name = text
            // Return renames, as "Rename" does.
            onAccepted: page.playlist.rename()
        }

        footer: DialogButtonBox {
            Button {
                objectName: "renameButton"
                text: qsTr("Rename")
                onClicked: page.playlist.rename()
            }
            Button {
                objectName: "renameCancelButton"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: page.playlist.renaming = false
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteDialog"
        title: page.playlist.deleteTitle
        modal: true
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        onClosed: {
            page.playlist.confirmDelete = false
            promptKeys.giveBack()
        }
        // The keys go to Cancel: a Return or Space typed on is no delete.
        onOpened: deleteCancelButton.forceActiveFocus(Qt.PopupFocusReason)

        Text {
            textFormat: Text.PlainText
            text: qsTr("The tracks stay in your library.")
            color: Theme.cloud
            font.pixelSize: 13
        }

        footer: DialogButtonBox {
            Button {
                objectName: "deleteButton"
                text: qsTr("Delete")
                palette.buttonText: Theme.warn
                onClicked: page.playlist.deletePlaylist()
            }
            Button {
                id: deleteCancelButton
                objectName: "deleteCancelButton"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: page.playlist.confirmDelete = false
            }
        }
    }
}
