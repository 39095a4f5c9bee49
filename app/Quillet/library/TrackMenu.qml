pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quillet

// The context menu of some tracks, built from `menuModel` when it is made. Whoever opens it pops
// it up and destroys it when it is no longer needed.
Menu {
    id: menu

    required property TrackMenuModel menuModel

    objectName: "trackMenu"

    // The layer of the window's popups.
    readonly property Item overlay: T.Overlay.overlay

    // Gives the keys back to `item` once the menu has closed, unless what was chosen took them or
    // opened something over the window (a sheet, a dialog): a menu opened from the keyboard.
    function returnKeysTo(item) {
        menu.closed.connect(() => {
            const window = item.Window.window
            if (!window || (window.activeFocusItem && window.activeFocusItem !== window.contentItem))
                return
            for (let i = 0; i < menu.overlay.children.length; ++i) {
                if (menu.overlay.children[i].visible)
                    return
            }
            item.forceActiveFocus(Qt.PopupFocusReason)
        })
    }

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
