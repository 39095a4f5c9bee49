pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet

// The context menu of some tracks, built from `menuModel` when it is made. Whoever opens it pops
// it up and destroys it when it is no longer needed.
Menu {
    id: menu

    required property TrackMenuModel menuModel

    objectName: "trackMenu"

    Component {
        id: actionEntry
        MenuItem {
            property string entryAction
            onTriggered: menu.menuModel.trigger(entryAction)
        }
    }
    Component {
        id: separatorEntry
        MenuSeparator {}
    }
    Component {
        id: playlistsEntry
        AddToPlaylistMenu {}
    }

    // The entries belong to the menu: made without an owner, the garbage collector would take them
    // out of a menu still open.
    Component.onCompleted: {
        const entries = menu.menuModel.entries
        for (let row = 0; row < entries.count; ++row) {
            const kind = entries.value(row, "kind")
            if (kind === "separator") {
                menu.addItem(separatorEntry.createObject(menu.contentItem))
            } else if (kind === "submenu") {
                const playlists = menu.menuModel.addToPlaylist
                menu.addMenu(playlistsEntry.createObject(menu, { playlists: playlists }))
            } else {
                menu.addItem(actionEntry.createObject(menu.contentItem, {
                    objectName: entries.value(row, "action"),
                    text: entries.value(row, "title"),
                    enabled: entries.value(row, "enabled"),
                    entryAction: entries.value(row, "action")
                }))
            }
        }
    }
}
