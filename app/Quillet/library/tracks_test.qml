import QtQuick
import QtTest
import Quillet
import QuilletUI
import TracksTest
import "../../QuilletUI/TestSteps.js" as Steps

// The track table, the track list and the track menu drawn off screen over the recording app
// model: lazy rows, the end of the table, clicks, marks, disc headers and the menu's entries.
Item {
    id: host
    width: 900
    height: 400

    // A track record with the fields every track has; `fields` overrides them.
    function track(id, fields) {
        const record = {
            id: id, title: "Track " + id, artist: "Artist", artists: [], available: true,
            addedAt: 0, durationMs: 185000, favorite: false, fileName: "t.flac", folder: "",
            format: { bitsPerSample: 16, channels: 2, codec: "flac", md5: "", sampleRate: 44100,
                      totalSamples: 0 },
            genres: [], metadataDamaged: false, replayGain: {}, size: 1, tagsIncomplete: false
        }
        return Object.assign(record, fields || {})
    }
    function tracks(count) {
        const list = []
        for (let i = 1; i <= count; ++i)
            list.push(host.track(i))
        return list
    }
    function rowItem(view, index) {
        const list = Steps.findChildIn(view, "trackRows")
        const children = list.contentItem.children
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === "trackRow" && children[i].index === index)
                return children[i]
        }
        return null
    }
    function rowCount(view) {
        const list = Steps.findChildIn(view, "trackRows")
        let count = 0
        const children = list.contentItem.children
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === "trackRow")
                ++count
        }
        return count
    }
    function menuTitles(menu) {
        const titles = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item.subMenu)
                titles.push("[" + item.subMenu.title + "]")
            else if (item.text === undefined)
                titles.push("-")
            else
                titles.push(item.text + (item.enabled ? "" : " (off)"))
        }
        return titles
    }

    Component {
        id: tableComponent
        TrackTable { width: 900; height: 300 }
    }
    Component {
        id: listComponent
        TrackList { width: 600; height: 400 }
    }
    // Stands in for the app model's change signals.
    QtObject {
        id: fakeApp
        signal libraryVersionChanged()
        signal focusChanged()
    }
    Component {
        id: tracksPageComponent
        TracksPage { width: 900; height: 300; app: fakeApp }
    }
    Component {
        id: smartPageComponent
        SmartListPage { width: 900; height: 300; app: fakeApp }
    }
    SignalSpy {
        id: endSpy
        signalName: "reachedEnd"
    }

    TestCase {
        name: "TrackTable"
        when: windowShown

        function table(list) {
            return createTemporaryObject(tableComponent, host,
                                         { rows: Harness.rows(JSON.stringify(list)) })
        }

        function test_rows_are_made_as_they_come_into_view_and_the_last_one_reports_the_end() {
            const view = table(host.tracks(300))
            endSpy.clear()
            endSpy.target = view
            tryVerify(() => host.rowCount(view) > 0, 30000)
            verify(host.rowCount(view) < 50)
            compare(endSpy.count, 0)
            findChild(view, "trackRows").positionViewAtEnd()
            tryVerify(() => host.rowItem(view, 299) !== null, 30000)
            tryCompare(endSpy, "count", 1, 30000)
        }

        function test_clicks_select_and_a_double_click_plays_from_the_row() {
            const view = table([host.track(1), host.track(2, { available: false }),
                                host.track(3), host.track(4)])
            tryVerify(() => host.rowItem(view, 3) !== null, 30000)
            mouseClick(host.rowItem(view, 1))
            mouseClick(host.rowItem(view, 3), 10, 10, Qt.LeftButton, Qt.ControlModifier)
            verify(host.rowItem(view, 1).selected)
            verify(host.rowItem(view, 3).selected)
            verify(!host.rowItem(view, 0).selected)

            const before = Harness.plays().length
            mouseDoubleClickSequence(host.rowItem(view, 3), 10, 10)
            const plays = Harness.plays()
            compare(plays.length, before + 1)
            // From the selection's first row (unavailable): the next available one, track 3.
            compare(plays[plays.length - 1][0], [1, 3, 4])
            compare(plays[plays.length - 1][1], 1)
        }

        function test_the_favourite_button_and_the_now_playing_mark() {
            const view = table([host.track(11), host.track(12, { favorite: true }),
                                host.track(11), host.track(14, { available: false })])
            tryVerify(() => host.rowItem(view, 3) !== null, 30000)
            const button = Steps.findChildIn(host.rowItem(view, 1), "favoriteButton")
            compare(button.text, SymbolGlyphs.glyph("heart.fill"))
            mouseClick(button)
            const toggles = Harness.favoriteToggles()
            compare(toggles[toggles.length - 1], 12)

            const missing = Steps.findChildIn(host.rowItem(view, 3), "nowPlayingMark")
            verify(missing.visible)
            compare(missing.text, SymbolGlyphs.glyph("exclamationmark.triangle"))
            verify(!Steps.findChildIn(host.rowItem(view, 0), "nowPlayingMark").visible)

            Harness.setZone(11, true)
            for (const row of [0, 2]) {
                const mark = Steps.findChildIn(host.rowItem(view, row), "nowPlayingMark")
                verify(mark.visible)
                compare(mark.text, SymbolGlyphs.glyph("speaker.wave.2.fill"))
            }
            Harness.setZone(11, false)
            compare(Steps.findChildIn(host.rowItem(view, 0), "nowPlayingMark").text,
                    SymbolGlyphs.glyph("speaker.fill"))
            Harness.setZone(-1, false)
            verify(!Steps.findChildIn(host.rowItem(view, 0), "nowPlayingMark").visible)
        }

        function test_the_menu_lists_its_entries_and_runs_them() {
            const view = table([host.track(21), host.track(22, { available: false })])
            tryVerify(() => host.rowItem(view, 1) !== null, 30000)
            const single = view.openMenu(1)
            compare(host.menuTitles(single), [
                "Play (off)", "Play Next (off)", "Add to Queue (off)", "-", "[Add to Playlist]",
                "Add to Favorites", "-", "Edit Tags…", "Undo Last Tag Edit"])
            single.close()

            const empty = view.openMenu(-1)
            compare(host.menuTitles(empty), [
                "Play (off)", "Play Next (off)", "Add to Queue (off)", "-", "[Add to Playlist]",
                "-", "Edit Tags… (off)"])
            empty.close()

            // A right-click on a row, then one below the rows.
            mouseClick(host.rowItem(view, 1), 10, 10, Qt.RightButton)
            verify(view.menu.opened)
            compare(host.menuTitles(view.menu)[5], "Add to Favorites")
            view.menu.close()
            mouseClick(view, 100, 250, Qt.RightButton)
            verify(view.menu.opened)
            compare(host.menuTitles(view.menu)[6], "Edit Tags… (off)")
            view.menu.close()

            const menu = view.openMenu(0)
            const before = Harness.plays().length
            menu.itemAt(0).triggered()
            compare(Harness.plays().length, before + 1)
            compare(Harness.plays()[before][0], [21])
        }

        function test_the_playlists_submenu_loads_when_shown() {
            Harness.reply("GET", "/api/playlists", 200, JSON.stringify([
                { id: 5, name: "Road", kind: "manual", durationMs: 0, trackCount: 0, updatedAt: 0 },
                { id: 6, name: "Favorites", kind: "favorites", durationMs: 0, trackCount: 0,
                  updatedAt: 0 }]))
            Harness.reply("POST", "/api/playlists/5/tracks", 200, JSON.stringify({
                playlist: { id: 5, name: "Road", kind: "manual", durationMs: 0, trackCount: 1,
                            updatedAt: 0 }, tracks: [] }))
            const view = table([host.track(31)])
            tryVerify(() => host.rowItem(view, 0) !== null, 30000)
            const menu = view.openMenu(0)
            const submenu = menu.menuAt(4)
            compare(host.menuTitles(submenu), ["New Playlist from Selection"])
            submenu.open()
            tryCompare(submenu, "count", 3, 30000)
            compare(host.menuTitles(submenu), ["Road", "-", "New Playlist from Selection"])

            const version = Harness.playlistsVersion()
            submenu.itemAt(0).triggered()
            tryVerify(() => Harness.playlistsVersion() === version + 1, 30000)
            compare(Harness.request(Harness.requestCount - 1), "POST /api/playlists/5/tracks")
        }
    }

    TestCase {
        name: "TrackList"
        when: windowShown

        function test_disc_headers_second_lines_and_the_number_cell() {
            const list = [
                host.track(1, { discNo: 1, trackNo: 1, album: "Blue", albumArtist: "Artist" }),
                host.track(2, { discNo: 1, trackNo: 2, album: "Blue", albumArtist: "Other" }),
                host.track(3, { discNo: 2, trackNo: 1, album: "Blue" }),
                host.track(4, { trackNo: 2 }),
            ]
            const rows = Harness.rows(JSON.stringify(list))
            rows.showDisc = true
            const view = createTemporaryObject(listComponent, host, { rows: rows })
            tryVerify(() => host.rowItem(view, 3) !== null, 30000)

            const headers = [0, 1, 2, 3].map(i => {
                const header = Steps.findChildIn(host.rowItem(view, i), "discHeader")
                return header.visible ? header.text + "@" + header.topPadding : ""
            })
            compare(headers, ["Disc 1@0", "", "Disc 2@14", ""])

            verify(!Steps.findChildIn(host.rowItem(view, 0), "secondLine").visible)
            compare(Steps.findChildIn(host.rowItem(view, 1), "secondLine").text, "Artist")
            verify(Steps.findChildIn(host.rowItem(view, 2), "secondLine").visible)
            rows.showAlbum = true
            compare(Steps.findChildIn(host.rowItem(view, 0), "secondLine").text,
                    "Artist \u2014 Blue")

            compare(Steps.findChildIn(host.rowItem(view, 1), "trackNumber").text, "2")
            Harness.setZone(2, true)
            verify(!Steps.findChildIn(host.rowItem(view, 1), "trackNumber").visible)
            verify(Steps.findChildIn(host.rowItem(view, 1), "nowPlayingMark").visible)
            Harness.setZone(-1, false)

            const before = Harness.plays().length
            mouseDoubleClickSequence(Steps.findChildIn(host.rowItem(view, 2), "title"))
            compare(Harness.plays().length, before + 1)
            compare(Harness.plays()[before][1], 2)

            const menu = view.openMenu(2)
            verify(host.menuTitles(menu).indexOf("Remove from Playlist") < 0)
            verify(host.menuTitles(menu).indexOf("Add to Favorites") >= 0)
            menu.close()
        }
    }

    TestCase {
        name: "TracksPages"
        when: windowShown

        function page(first, count, total) {
            const items = []
            for (let id = first; id < first + count; ++id)
                items.push(host.track(id))
            return JSON.stringify({ items: items, total: total })
        }

        function test_the_tracks_page_pages_in_at_the_end_and_restarts_for_a_new_focus() {
            Harness.reply("GET", "/api/tracks", 200, page(1, 500, 520))
            const start = Harness.requestCount
            const model = Harness.tracksPage()
            const view = createTemporaryObject(tracksPageComponent, host, { page: model })
            tryCompare(view, "subtitle", "520 tracks", 30000)
            compare(view.title, "Tracks")
            compare(Harness.request(start), "GET /api/tracks?offset=0&limit=500&sort=artist")

            Harness.reply("GET", "/api/tracks", 200, page(501, 20, 520))
            Steps.findChildIn(view, "trackRows").positionViewAtEnd()
            tryCompare(model.rows, "count", 520, 30000)
            compare(Harness.request(start + 1), "GET /api/tracks?offset=500&limit=500&sort=artist")

            Harness.setFocusSampleRate(96000)
            Harness.reply("GET", "/api/tracks", 200, page(9001, 2, 2))
            fakeApp.focusChanged()
            tryCompare(view, "subtitle", "2 tracks", 30000)
            compare(model.rows.count, 2)
            compare(Harness.request(start + 2),
                    "GET /api/tracks?offset=0&limit=500&sort=artist&sampleRate=96000")
        }

        function test_a_smart_list_page_follows_its_list_and_the_library() {
            Harness.reply("GET", "/api/smart/most-played", 200,
                          JSON.stringify([host.track(1), host.track(2)]))
            Harness.reply("GET", "/api/smart/recently-added", 200, JSON.stringify([host.track(5)]))
            const model = Harness.smartPage()
            const view = createTemporaryObject(smartPageComponent, host, { page: model })
            tryCompare(model.rows, "count", 2, 30000)
            compare(view.title, "Most Played")

            model.kind = "recently-added"
            compare(view.title, "Recently Added")
            tryCompare(model.rows, "count", 1, 30000)

            // A failed load after a library change empties the table.
            const start = Harness.requestCount
            Harness.reply("GET", "/api/smart/recently-added", 500, "{}")
            Harness.setLibraryVersion(7)
            fakeApp.libraryVersionChanged()
            tryCompare(model.rows, "count", 0, 30000)
            compare(Harness.request(start), "GET /api/smart/recently-added")
        }
    }
}
