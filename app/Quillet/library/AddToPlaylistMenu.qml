pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet

// The "Add to Playlist" submenu: the server's manual playlists, loaded when the submenu is first
// shown, and "New Playlist from Selection".
Menu {
    id: submenu

    required property AddToPlaylistModel playlists

    objectName: "addToPlaylist"
    title: playlists.title
    onAboutToShow: playlists.load()

    Component {
        id: playlistEntry
        MenuItem {
            property var playlistId
            onTriggered: submenu.playlists.add(playlistId)
        }
    }
    Component {
        id: separatorEntry
        MenuSeparator {}
    }
    Component {
        id: newPlaylistEntry
        MenuItem {
            objectName: "newPlaylist"
            onTriggered: submenu.playlists.newPlaylist()
        }
    }

    // The entries belong to the submenu: made without an owner, the garbage collector would take
    // them out of a menu still open.
    function rebuild() {
        // No entry is current while the entries are made anew: an entry at the index of the old
        // current one would not be highlighted under the pointer.
        submenu.currentIndex = -1
        while (submenu.count > 0)
            submenu.takeItem(0).destroy()
        const entries = submenu.playlists.entries
        for (let row = 0; row < entries.count; ++row) {
            const kind = entries.value(row, "kind")
            // "&&" shows a "&" of a playlist's name (a single one marks a mnemonic).
            const title = entries.value(row, "title").replace(/&/g, "&&")
            if (kind === "playlist")
                submenu.addItem(playlistEntry.createObject(submenu.contentItem, {
                    text: title, playlistId: entries.value(row, "playlistId") }))
            else if (kind === "separator")
                submenu.addItem(separatorEntry.createObject(submenu.contentItem))
            else
                submenu.addItem(newPlaylistEntry.createObject(submenu.contentItem, { text: title }))
        }
    }

    Connections {
        target: submenu.playlists.entries
        function onModelReset() { submenu.rebuild() }
    }
    Component.onCompleted: rebuild()
}
