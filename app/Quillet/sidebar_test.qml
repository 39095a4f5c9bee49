import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Quillet
import QuilletUI
import SidebarTest

// The sidebar with its source footer, drawn off screen and loading from the stub server: the
// rows and their selection, the new-playlist prompt, and the footer's menu.
Item {
    id: host
    width: 320
    height: 760

    function playlist(id, name, kind, trackCount) {
        return { id: id, name: name, kind: kind, trackCount: trackCount, durationMs: 0,
                 updatedAt: 1 }
    }
    function rows(view) {
        const out = []
        for (const item of allChildren(view)) {
            if (item.objectName === "sidebarRow")
                out.push(item)
        }
        return out
    }
    function allChildren(root) {
        let found = []
        for (let i = 0; i < root.children.length; ++i) {
            found.push(root.children[i])
            found = found.concat(allChildren(root.children[i]))
        }
        return found
    }

    Component {
        id: sidebarComponent
        Sidebar {
            width: 260
            height: 760
        }
    }

    TestCase {
        name: "Sidebar"
        when: windowShown

        function shown(playlists) {
            Harness.reply("GET", "/api/playlists", 200, JSON.stringify(playlists))
            Harness.playlistsVersion = Harness.playlistsVersion + 1
            const model = Harness.sidebarModel()
            const view = createTemporaryObject(sidebarComponent, host, {
                sidebarModel: model, sourceModel: Harness.footerModel() })
            tryVerify(() => model.playlistRows.count === playlists.length, 30000)
            return view
        }

        function test_rows_select_their_pages_and_playlists() {
            const before = Harness.requestCount
            const view = shown([host.playlist(3, "Favorites", "favorites", 2),
                                host.playlist(5, "Empty", "manual", 0)])
            compare(Harness.request(before), "GET /api/playlists")
            const all = host.rows(view)
            compare(all.length, 10)
            compare(all[0].title, "For You")
            compare(all[5].title, "Most Played")
            compare(all[8].title, "Favorites")
            compare(all[8].glyph, SymbolGlyphs.glyph("heart.fill"))
            verify(findChild(all[8], "badge").visible)
            compare(findChild(all[8], "badge").text, "2")
            compare(all[9].glyph, SymbolGlyphs.glyph("music.note.list"))
            verify(!findChild(all[9], "badge").visible)

            mouseClick(all[9])
            compare(view.sidebarModel.selectedRow, 9)
            compare(Harness.selections[Harness.selections.length - 1], "playlist 5")
            verify(all[9].color !== all[8].color)
            mouseClick(all[1])
            compare(view.sidebarModel.selectedRow, 1)
            compare(Harness.selections[Harness.selections.length - 1], "albums")
        }

        function test_new_playlist_prompt_sends_the_typed_name_and_selects_it() {
            const view = shown([])
            const model = view.sidebarModel
            const dialog = findChild(view, "newPlaylistDialog")
            verify(!dialog.visible)
            mouseClick(findChild(view, "newPlaylistButton"))
            verify(model.creating)
            tryVerify(() => dialog.opened)

            const field = findChild(dialog, "newPlaylistName")
            mouseClick(field)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            compare(model.newName, "ab")
            // Return in the field does nothing of its own.
            keyClick(Qt.Key_Return)
            verify(dialog.visible)
            verify(model.creating)

            Harness.reply("POST", "/api/playlists", 200, JSON.stringify(
                { playlist: host.playlist(44, "ab", "manual", 0), tracks: [] }))
            const version = Harness.playlistsVersion
            const before = Harness.requestCount
            mouseClick(findChild(dialog, "createButton"))
            verify(!model.creating)
            compare(model.newName, "")
            tryVerify(() => Harness.playlistsVersion === version + 1, 30000)
            compare(Harness.request(before), "POST /api/playlists")
            compare(JSON.parse(Harness.requestBody(before)), { name: "ab", trackIds: [] })
            compare(Harness.selections[Harness.selections.length - 1], "playlist 44")
            tryVerify(() => !dialog.visible)

            // "Cancel" only closes and forgets the name; the prompt opens again afterwards.
            mouseClick(findChild(view, "newPlaylistButton"))
            tryVerify(() => dialog.opened)
            compare(findChild(dialog, "newPlaylistName").text, "")
            model.newName = "never"
            const sent = Harness.requestCount
            mouseClick(findChild(dialog, "cancelButton"))
            verify(!model.creating)
            compare(model.newName, "")
            tryVerify(() => !dialog.visible)
            wait(50)
            compare(Harness.requestCount, sent)
        }

        function test_footer_shows_the_source_and_switches_it() {
            const view = shown([])
            const footer = findChild(view, "sourceFooter")
            compare(findChild(footer, "sourceName").text, "Studio")
            compare(findChild(footer, "statusText").text, "1200 tracks · 96 albums")
            compare(findChild(footer, "statusDot").color, Theme.good)
            compare(findChild(footer, "sourceIcon").text, SymbolGlyphs.glyph("server.rack"))

            const menu = findChild(footer, "sourceMenu")
            mouseClick(findChild(footer, "footerLabel"))
            tryVerify(() => menu.opened)
            // This computer, Den, Studio (current), a separator and the settings.
            compare(menu.count, 5)
            compare(menu.itemAt(0).text, SymbolGlyphs.glyph("laptopcomputer") + "  This Computer")
            compare(menu.itemAt(1).text, SymbolGlyphs.glyph("server.rack") + "  Den")
            compare(menu.itemAt(2).text, SymbolGlyphs.glyph("checkmark") + "  Studio")
            compare(menu.itemAt(4).text, "Library Settings…")

            const settings = signalSpy.createObject(host, {
                target: view.sourceModel, signalName: "librarySettingsRequested" })
            menu.itemAt(1).triggered()
            compare(Harness.switched[Harness.switched.length - 1], "Den")
            menu.itemAt(4).triggered()
            compare(settings.count, 1)
            menu.close()
        }

        function test_without_a_connection_the_list_stays() {
            const view = shown([host.playlist(8, "Kept", "manual", 1)])
            Harness.connected = false
            const before = Harness.requestCount
            Harness.playlistsVersion = Harness.playlistsVersion + 1
            view.sidebarModel.refresh()
            wait(100)
            compare(Harness.requestCount, before)
            compare(host.rows(view).length, 9)
            Harness.connected = true
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
