import QtQuick
import QtQuick.Controls
import QtTest
import Quillet
import QuilletUI
import SidebarTest
import "../../QuilletUI/TestSteps.js" as Steps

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
        for (const item of Steps.allChildren(view)) {
            if (item.objectName === "sidebarRow")
                out.push(item)
        }
        return out
    }

    // The app model's change signals; the counters themselves are the harness's.
    QtObject {
        id: app
        signal playlistsVersionChanged()
        signal libraryVersionChanged()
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
            const asked = Harness.requestCount
            const view = createTemporaryObject(sidebarComponent, host, {
                sidebarModel: model, sourceModel: Harness.footerModel(), app: app })
            // The list's request has reached the server (an empty list shows no change).
            tryVerify(() => Harness.requestCount > asked, 30000)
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

        // Playlists named alike, shortened to the same text: each shows its whole name in a tip
        // under the pointer and while it has the keys, and is read whole by a screen reader; a
        // row that fits shows none.
        function test_shortened_rows_show_their_whole_name_in_a_tip() {
            const alike = "A playlist with a name far too long for the sidebar, number "
            const view = shown([host.playlist(31, alike + "1", "manual", 1),
                                host.playlist(32, alike + "2", "manual", 2),
                                host.playlist(33, "Short", "manual", 3)])
            const all = host.rows(view)
            compare(all.length, 11)
            waitForRendering(view)
            const tip = ToolTip.toolTip
            for (let i = 8; i < 10; ++i) {
                const row = all[i]
                verify(findChild(row, "rowTitle").truncated, "row " + i + " is shortened")
                compare(row.Accessible.name, alike + (i - 7))
                mouseMove(row, row.width / 2, row.height / 2)
                tryVerify(() => tip.visible && tip.text === alike + (i - 7), 30000,
                          "the tip shows row " + i + " whole")
            }
            mouseMove(all[10], all[10].width / 2, all[10].height / 2)
            tryVerify(() => !tip.visible, 30000, "a row that fits has no tip")
            mouseMove(view, 5, view.height - 5)
            // The keys on the first of them: its tip shows.
            mouseClick(all[8])
            mouseMove(view, 5, view.height - 5)
            tryVerify(() => all[8].activeFocus, 30000)
            tryVerify(() => tip.visible && tip.text === alike + "1", 30000,
                      "the tip follows the keys")
            keyClick(Qt.Key_Down)
            tryVerify(() => tip.visible && tip.text === alike + "2", 30000,
                      "the tip follows the arrow keys")
        }

        function test_new_playlist_prompt_sends_the_typed_name_and_selects_it() {
            const view = shown([])
            const model = view.sidebarModel
            const dialog = findChild(view, "newPlaylistDialog")
            verify(!dialog.visible)
            mouseClick(findChild(view, "newPlaylistButton"))
            verify(model.creating)
            tryVerify(() => dialog.opened, 30000)

            const field = findChild(dialog, "newPlaylistName")
            mouseClick(field)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            compare(model.newName, "ab")

            // Return answers as the default button "Create" does.
            Harness.reply("POST", "/api/playlists", 200, JSON.stringify(
                { playlist: host.playlist(44, "ab", "manual", 0), tracks: [] }))
            const version = Harness.playlistsVersion
            const before = Harness.requestCount
            keyClick(Qt.Key_Return)
            verify(!model.creating)
            compare(model.newName, "")
            tryVerify(() => Harness.playlistsVersion === version + 1, 30000)
            compare(Harness.request(before), "POST /api/playlists")
            compare(JSON.parse(Harness.requestBody(before)), { name: "ab", trackIds: [] })
            compare(Harness.selections[Harness.selections.length - 1], "playlist 44")
            tryVerify(() => !dialog.visible, 30000)

            // "Cancel" only closes and forgets the name; the prompt opens again afterwards.
            mouseClick(findChild(view, "newPlaylistButton"))
            tryVerify(() => dialog.opened, 30000)
            compare(findChild(dialog, "newPlaylistName").text, "")
            model.newName = "never"
            const sent = Harness.requestCount
            mouseClick(findChild(dialog, "cancelButton"))
            verify(!model.creating)
            compare(model.newName, "")
            tryVerify(() => !dialog.visible, 30000)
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
            tryVerify(() => menu.opened, 30000)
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

        function test_a_new_playlists_version_reloads_while_connected() {
            const view = shown([host.playlist(8, "Kept", "manual", 1)])
            Harness.connected = false
            const before = Harness.requestCount
            Harness.playlistsVersion = Harness.playlistsVersion + 1
            app.playlistsVersionChanged()
            wait(100)
            compare(Harness.requestCount, before)
            compare(host.rows(view).length, 9)

            Harness.connected = true
            Harness.reply("GET", "/api/playlists", 200, JSON.stringify(
                [host.playlist(8, "Kept", "manual", 1), host.playlist(9, "New", "manual", 0)]))
            Harness.playlistsVersion = Harness.playlistsVersion + 1
            app.playlistsVersionChanged()
            tryVerify(() => host.rows(view).length === 10, 30000)
            compare(Harness.request(before), "GET /api/playlists")
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    function track(id, available) {
        return { addedAt: 1, artist: "Artist " + id, artists: [], available: available,
                 durationMs: 61000, favorite: false, fileName: "t.flac", folder: "",
                 format: { bitsPerSample: 16, channels: 2, codec: "flac", md5: "00",
                           sampleRate: 44100, totalSamples: 1 },
                 genres: [], id: id, metadataDamaged: false, replayGain: {}, size: 1,
                 tagsIncomplete: false, title: "Track " + id, album: "Album" }
    }
    function detail(id, name, kind, tracks) {
        return JSON.stringify({ playlist: { id: id, name: name, kind: kind,
                                            trackCount: tracks.length,
                                            durationMs: tracks.length * 61000, updatedAt: 1 },
                                tracks: tracks })
    }

    Component {
        id: pageComponent
        PlaylistPage {
            width: 900
            height: 600
        }
    }

    TestCase {
        name: "PlaylistPage"
        when: windowShown

        function shown(id, name, kind, tracks) {
            Harness.reply("GET", "/api/playlists/" + id, 200, host.detail(id, name, kind, tracks))
            const model = Harness.playlistPage(id)
            const view = createTemporaryObject(pageComponent, host, { playlist: model, app: app })
            tryVerify(() => model.loaded, 30000)
            // The page lays out its loaded rows before anything on it is clicked.
            waitForRendering(view)
            return view
        }

        function test_a_manual_playlist_plays_renames_and_deletes() {
            const view = shown(21, "Drive", "manual",
                               [host.track(1, true), host.track(2, false), host.track(3, true)])
            compare(view.title, "Drive")
            compare(view.subtitle, "3 tracks · 3:03")
            compare(findChild(view, "pageTitle").text, "Drive")
            tryVerify(() => Steps.allChildren(view).filter(
                          item => item.objectName === "trackRow").length === 3, 30000)

            const plays = Harness.playCount
            const play = findChild(view, "playButton")
            verify(play.visible && play.enabled)
            mouseClick(play)
            compare(Harness.playCount, plays + 1)
            compare(Harness.playedIds(plays), [1, 3])

            // "Rename…" puts the current name into the alert; "Rename" sends what was typed.
            const menuButton = findChild(view, "playlistMenuButton")
            verify(menuButton.visible)
            mouseClick(menuButton)
            const menu = findChild(view, "playlistMenu")
            tryVerify(() => menu.opened, 30000)
            waitForRendering(menu.contentItem)
            mouseClick(findChild(menu, "renameItem"))
            const rename = findChild(view, "renameDialog")
            tryVerify(() => rename.opened, 30000)
            const field = findChild(rename, "renameField")
            compare(field.text, "Drive")
            // The prompt takes the keys at once, with the name selected: typing replaces it, and
            // a space is the name's, not a press of the button that opened the prompt.
            tryVerify(() => field.activeFocus, 30000)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_B)
            compare(field.text, "a b")
            verify(rename.opened)
            verify(!menu.visible)
            field.text = "Drive"
            mouseClick(field)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            compare(view.playlist.name, "Dri")
            Harness.reply("PUT", "/api/playlists/21", 200, host.detail(21, "Dri", "manual", []))
            const version = Harness.playlistsVersion
            const before = Harness.requestCount
            mouseClick(findChild(rename, "renameButton"))
            tryVerify(() => Harness.playlistsVersion === version + 1, 30000)
            compare(Harness.request(before), "PUT /api/playlists/21")
            compare(JSON.parse(Harness.requestBody(before)), { name: "Dri" })
            tryVerify(() => !rename.visible, 30000)
            verify(!view.playlist.renaming)

            // Deleting asks first, then leaves for the albums page even when the server refuses.
            mouseClick(menuButton)
            tryVerify(() => menu.opened, 30000)
            findChild(menu, "deleteItem").triggered()
            const confirm = findChild(view, "deleteDialog")
            tryVerify(() => confirm.opened, 30000)
            compare(confirm.title, "Delete “Drive”?")
            Harness.reply("DELETE", "/api/playlists/21", 500, JSON.stringify({ error: "locked" }))
            const sent = Harness.requestCount
            mouseClick(findChild(confirm, "deleteButton"))
            tryVerify(() => Harness.playlistsVersion === version + 2, 30000)
            compare(Harness.request(sent), "DELETE /api/playlists/21")
            compare(Harness.selections[Harness.selections.length - 1], "albums")
            tryVerify(() => !confirm.visible, 30000)
        }

        function test_rows_are_removed_through_the_tables_menu_of_a_manual_playlist() {
            const view = shown(25, "Edit", "manual", [host.track(1, true), host.track(2, true)])
            const table = findChild(view, "playlistTracks")
            tryVerify(() => Steps.allChildren(view).filter(
                          item => item.objectName === "trackRow").length === 2, 30000)
            const rows = Steps.allChildren(view).filter(item => item.objectName === "trackRow")
            mouseClick(rows[1], 10, 10, Qt.RightButton)
            tryVerify(() => table.menu !== null && table.menu.opened, 30000)
            const remove = Steps.menuEntry(table.menu, "removeFromPlaylist")
            verify(remove !== null)

            Harness.reply("PUT", "/api/playlists/25", 200, host.detail(25, "Edit", "manual",
                                                                      [host.track(1, true)]))
            Harness.reply("GET", "/api/playlists/25", 200, host.detail(25, "Edit", "manual",
                                                                      [host.track(1, true), host.track(2, true)]))
            const version = Harness.playlistsVersion
            const before = Harness.requestCount
            remove.triggered()
            tryVerify(() => Harness.playlistsVersion === version + 1, 30000)
            compare(Harness.request(before), "GET /api/playlists/25")
            compare(Harness.request(before + 1), "PUT /api/playlists/25")
            compare(JSON.parse(Harness.requestBody(before + 1)), { trackIds: [1] })
            table.menu.close()

            // The favourites playlist's rows offer no removal.
            const favorites = shown(26, "Favorites", "favorites", [host.track(3, true)])
            const favoritesTable = findChild(favorites, "playlistTracks")
            tryVerify(() => Steps.allChildren(favorites).filter(
                          item => item.objectName === "trackRow").length === 1, 30000)
            favoritesTable.openMenu(0)
            tryVerify(() => favoritesTable.menu.opened, 30000)
            compare(Steps.menuEntry(favoritesTable.menu, "removeFromPlaylist"), null)
            verify(Steps.menuEntry(favoritesTable.menu, "favorite") !== null)
            favoritesTable.menu.close()
        }

        function test_a_library_change_reloads_the_page() {
            const view = shown(24, "Before", "manual", [host.track(1, true)])
            Harness.reply("GET", "/api/playlists/24", 200,
                          host.detail(24, "After", "manual", [host.track(1, true), host.track(2, true)]))
            const before = Harness.requestCount
            // The same counters ask nothing again.
            app.libraryVersionChanged()
            wait(100)
            compare(Harness.requestCount, before)
            Harness.libraryVersion = Harness.libraryVersion + 1
            app.libraryVersionChanged()
            tryCompare(view, "title", "After", 30000)
            compare(Harness.request(before), "GET /api/playlists/24")
            compare(view.subtitle, "2 tracks · 2:02")

            // Another playlist for the same page.
            Harness.reply("GET", "/api/playlists/27", 200,
                          host.detail(27, "Other", "favorites", [host.track(5, true)]))
            view.playlist.playlistId = 27
            tryCompare(view, "title", "Other", 30000)
            verify(!findChild(view, "playlistMenuButton").visible)
        }

        function test_the_favorites_playlist_offers_only_play() {
            const view = shown(22, "Favorites", "favorites", [])
            const play = findChild(view, "playButton")
            verify(play.visible)
            verify(!play.enabled)
            verify(!findChild(view, "playlistMenuButton").visible)
            compare(view.subtitle, "0 tracks · 0:00")
        }

        function test_a_failed_load_shows_nothing() {
            Harness.reply("GET", "/api/playlists/23", 404, JSON.stringify({ error: "gone" }))
            const model = Harness.playlistPage(23)
            const before = Harness.requestCount
            const view = createTemporaryObject(pageComponent, host, { playlist: model })
            tryVerify(() => Harness.requestCount === before + 1, 30000)
            wait(100)
            compare(view.title, "Playlist")
            compare(view.subtitle, "")
            verify(!findChild(view, "playButton").visible)
            verify(!findChild(view, "playlistTracks").visible)
        }
    }
}
