import QtQuick
import QtQuick.Controls
import QtTest
import Quillet
import QuilletUI
import AlbumsTest

// The album, artist and genre pages and the focus editor drawn off screen, loading from the stub
// server: what they show, what a click does, and a grid of 10,000 albums made lazily.
Item {
    id: host
    width: 900
    height: 700

    function album(id, fields) {
        const record = { addedAt: 1, artist: { id: 7, name: "Artist " + id }, artwork: null,
                         durationMs: 1000, id: id, label: null, maxBitsPerSample: 16,
                         maxSampleRate: 44100, title: "Album " + id, trackCount: 1, year: null }
        return Object.assign(record, fields || {})
    }
    function page(albums, total) {
        return JSON.stringify({ items: albums, total: total === undefined ? albums.length : total })
    }
    function albumRange(count) {
        const albums = []
        for (let id = 1; id <= count; ++id)
            albums.push(host.album(id))
        return albums
    }
    function track(id, available) {
        return { addedAt: 1, artist: "A", artists: [], available: available, durationMs: 1000,
                 favorite: false, fileName: "a.flac", folder: "",
                 format: { bitsPerSample: 16, channels: 2, codec: "flac", md5: "00",
                           sampleRate: 44100, totalSamples: 44100 },
                 genres: [], id: id, metadataDamaged: false, replayGain: {}, size: 10,
                 tagsIncomplete: false, title: "T" }
    }
    function itemsNamed(root, name) {
        const found = []
        const walk = item => {
            if (item.objectName === name)
                found.push(item)
            const children = item.children || []
            for (let i = 0; i < children.length; ++i)
                walk(children[i])
        }
        walk(root)
        return found
    }
    function texts(items) {
        return items.map(item => item.text)
    }

    Component {
        id: albumsPage
        AlbumsPage { anchors.fill: parent; app: Harness }
    }
    Component {
        id: artistsPage
        ArtistsPage { anchors.fill: parent; app: Harness }
    }
    Component {
        id: genresPage
        GenresPage { anchors.fill: parent; app: Harness }
    }
    Component {
        id: genrePage
        GenrePage { anchors.fill: parent; app: Harness }
    }
    Component {
        id: albumRow
        AlbumRow { width: 600 }
    }
    Component {
        id: focusPopover
        FocusPopover { app: Harness }
    }
    Component {
        id: spy
        SignalSpy {}
    }

    TestCase {
        name: "AlbumsPage"
        when: windowShown

        function init() {
            Harness.clearFocus()
        }

        function shown(body) {
            Harness.reply("GET", "/api/albums", 200, body)
            const model = Harness.albumsPage()
            const view = createTemporaryObject(albumsPage, host, { albumsPage: model })
            tryVerify(() => !model.loading, 30000)
            return view
        }

        function test_cards_show_the_albums_and_open_them() {
            const view = shown(host.page([
                host.album(1, { title: "Kind", artist: { id: 3, name: "Miles" } }),
                host.album(2, { title: "Loose", artist: null }),
                host.album(3, { title: "Deep", maxBitsPerSample: 24, maxSampleRate: 96000 }),
            ]))
            compare(view.title, "Albums")
            compare(view.subtitle, "3 albums")
            const grid = findChild(view, "albumGrid")
            verify(grid.visible)
            compare(grid.count, 3)
            tryVerify(() => host.itemsNamed(grid, "title").length === 3, 30000)
            compare(host.texts(host.itemsNamed(grid, "title")).sort(), ["Deep", "Kind", "Loose"])
            verify(host.texts(host.itemsNamed(grid, "artist")).includes("Unknown Artist"))
            const badges = host.itemsNamed(grid, "qualityBadge")
            const hiRes = badges.filter(badge => badge.hiRes).map(badge => badge.text)
            compare(hiRes, ["24/96"])
            verify(!findChild(view, "emptyState").visible)

            const opened = createTemporaryObject(spy, host, { target: view, signalName: "openAlbum" })
            const first = grid.itemAtIndex(0)
            mouseClick(first)
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], 1)
        }

        function test_hover_shows_the_play_button_which_plays_the_available_tracks() {
            Harness.reply("GET", "/api/albums/1", 200, JSON.stringify({
                album: host.album(1), tracks: [host.track(11, true), host.track(12, false)] }))
            const view = shown(host.page([host.album(1)]))
            const grid = findChild(view, "albumGrid")
            tryVerify(() => grid.itemAtIndex(0) !== null, 30000)
            const button = findChild(grid.itemAtIndex(0), "playButton")
            verify(!button.visible)
            mouseMove(grid.itemAtIndex(0), 40, 40)
            tryVerify(() => button.visible, 30000)
            const plays = Harness.playCount
            mouseClick(button)
            tryVerify(() => Harness.playCount === plays + 1, 30000)
            compare(Harness.playedTrackCount(plays), 1)
        }

        function test_the_context_menu_offers_the_card_actions() {
            const view = shown(host.page([host.album(4, { artwork: "c4" })]))
            const grid = findChild(view, "albumGrid")
            tryVerify(() => grid.itemAtIndex(0) !== null, 30000)
            const card = grid.itemAtIndex(0)
            mouseClick(card, 40, 40, Qt.RightButton)
            let menu = null
            tryVerify(() => (menu = findChild(card, "albumMenu")) !== null && menu.opened, 30000)
            const entries = []
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i)
                entries.push(item instanceof MenuSeparator ? "-" : item.text)
            }
            compare(entries, ["Play", "Play Next", "Add to Queue", "-", "Edit Album Tags…",
                              "Find Album Info…"])
            const infos = Harness.infoCount
            menu.itemAt(5).triggered()
            compare(Harness.infoCount, infos + 1)
            compare(Harness.infoAlbumId(infos), 4)
            menu.close()
        }

        function test_the_empty_state_and_the_focus_chips() {
            const view = shown(host.page([]))
            verify(!findChild(view, "albumGrid").visible)
            verify(findChild(view, "emptyState").visible)
            compare(findChild(view, "emptyTitle").text, "No albums yet")
            compare(findChild(view, "emptyDescription").text, "Add music to the library folder.")
            const chips = findChild(view, "focusChips")
            verify(!chips.visible)

            const requests = Harness.requestCount
            Harness.setFocusFolder("")
            tryVerify(() => Harness.requestCount === requests + 1, 30000)
            compare(Harness.request(requests),
                    "GET /api/albums?offset=0&limit=500&sort=artist&folder=")
            tryCompare(findChild(view, "emptyTitle"), "text", "No albums match the Focus", 30000)
            verify(!findChild(view, "emptyDescription").visible)
            verify(chips.visible)
            compare(host.texts(host.itemsNamed(chips, "focusChip")), ["\u{1F4C1} top level"])

            mouseClick(findChild(chips, "clearFocus"))
            compare(Harness.focusText, "")
            verify(!chips.visible)
        }

        // More chips than one line holds, one of them longer than the whole strip: they go to
        // further lines and the longest is shortened, each chip whole and clear of "Clear
        // Focus".
        function test_the_focus_chips_wrap_beside_clear_focus() {
            const view = shown(host.page([host.album(1)]))
            const genres = ["Classical Music of the Long Nineteenth Century and Beyond",
                            "Northern Recordings International of the Far North",
                            "Jazz", "Music for the Small Hours of a Winter Night",
                            "An Impossibly Long Genre Name That Goes On and On Past Any Window "
                            + "Width That a Reasonable Person Could Have on Their Desk"]
            Harness.setFocusGenres(genres)
            const strip = findChild(view, "focusChips")
            tryVerify(() => strip.visible && host.itemsNamed(strip, "focusChip").length === 5,
                      30000)
            waitForRendering(view)
            const clear = findChild(strip, "clearFocus")
            const clearLeft = clear.mapToItem(strip, 0, 0).x
            const chips = host.itemsNamed(strip, "focusChip")
            compare(host.texts(chips), genres)
            for (const chip of chips) {
                const box = chip.mapToItem(strip, 0, 0)
                verify(chip.visible && box.x >= 0 && box.y >= 0
                       && box.y + chip.height <= strip.height,
                       chip.text + " is inside the strip")
                verify(box.x + chip.width <= clearLeft - 6, chip.text + " ends before Clear "
                       + "Focus: " + box.x + " + " + chip.width + " > " + clearLeft)
            }
            verify(strip.height > 2 * chips[0].height, "the chips take more than one line")
            Harness.clearFocus()
        }

        function test_the_sort_picker_reloads_newest_first() {
            const view = shown(host.page([host.album(1)]))
            const picker = findChild(view, "sortPicker")
            compare(picker.count, 4)
            compare(picker.currentText, "Artist")
            const requests = Harness.requestCount
            picker.activated(3)
            tryVerify(() => Harness.requestCount === requests + 1, 30000)
            compare(Harness.request(requests),
                    "GET /api/albums?offset=0&limit=500&sort=added&order=desc")
            compare(picker.currentText, "Recently Added")
        }

        function test_keys_move_between_the_cards_and_scroll_the_grid() {
            const view = shown(host.page(host.albumRange(500), 1000))
            const grid = findChild(view, "albumGrid")
            tryVerify(() => grid.itemAtIndex(0) !== null, 30000)
            const columns = grid.columns
            const focused = () => view.Window.activeFocusItem
            const inView = index => {
                const item = grid.itemAtIndex(index)
                if (item === null) return false
                const y = item.mapToItem(grid, 0, 0).y
                return y >= 0 && y + item.height <= grid.height
            }
            const opened = createTemporaryObject(spy, host, { target: view,
                                                              signalName: "openAlbum" })

            // A click beside the cards gives the grid the keys.
            mouseClick(grid, 5, 40)
            verify(grid.activeFocus)
            keyClick(Qt.Key_End)
            compare(grid.currentIndex, 999)
            verify(inView(999))
            compare(Accessibility.node(focused()).name, "Album 500 \u2014 Artist 500")
            keyClick(Qt.Key_Home)
            compare(grid.currentIndex, 0)
            verify(inView(0))
            compare(grid.contentY, -grid.topMargin)
            keyClick(Qt.Key_PageDown)
            const page = Math.floor(grid.height / grid.cellHeight) * columns
            compare(grid.currentIndex, page)
            verify(inView(page))
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Right)
            compare(grid.currentIndex, page + columns + 1)
            verify(inView(page + columns + 1))
            keyClick(Qt.Key_PageUp)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Left)
            compare(grid.currentIndex, 0)
            verify(inView(0))
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Return)
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], 2)

            // Scrolled away by the wheel or the bar, the keys start again from the cards in view.
            grid.contentY = 40 * grid.cellHeight
            grid.focus = false
            grid.forceActiveFocus()
            verify(inView(grid.currentIndex))
            compare(grid.currentIndex, 40 * columns)
        }

        function test_a_grid_of_ten_thousand_albums_makes_only_the_cards_in_view() {
            // The stub repeats its page: twenty requests of 500 gather 10,000 albums.
            const view = shown(host.page(host.albumRange(500), 10000))
            const grid = findChild(view, "albumGrid")
            compare(grid.count, 10000)
            verify(host.itemsNamed(grid, "title").length < 200)
            grid.positionViewAtEnd()
            tryVerify(() => grid.itemAtIndex(9999) !== null, 30000)
            verify(host.itemsNamed(grid, "title").length < 200)
            compare(findChild(grid.itemAtIndex(9999), "title").text, "Album 500")
        }
    }

    TestCase {
        name: "AlbumRow"
        when: windowShown

        function test_a_row_of_fixed_cards_opens_albums() {
            const albums = Harness.albumList(host.page([host.album(5), host.album(6)]))
            const row = createTemporaryObject(albumRow, host, { albums: albums })
            compare(row.count, 2)
            tryVerify(() => row.itemAtIndex(1) !== null, 30000)
            compare(row.itemAtIndex(0).width, 170)
            compare(row.itemAtIndex(1).x, 190)
            const opened = createTemporaryObject(spy, host, { target: row, signalName: "openAlbum" })
            mouseClick(row.itemAtIndex(1))
            compare(opened.signalArguments[0][0], 6)
        }

        function test_keys_move_along_the_row() {
            const albums = Harness.albumList(host.page(host.albumRange(12)))
            const row = createTemporaryObject(albumRow, host, { albums: albums })
            tryVerify(() => row.itemAtIndex(0) !== null, 30000)
            const opened = createTemporaryObject(spy, host, { target: row, signalName: "openAlbum" })
            row.forceActiveFocus()
            keyClick(Qt.Key_Right)
            compare(row.currentIndex, 1)
            keyClick(Qt.Key_End)
            compare(row.currentIndex, 11)
            tryVerify(() => row.itemAtIndex(11) !== null
                      && row.itemAtIndex(11).mapToItem(row, 0, 0).x + 170 <= row.width, 30000)
            const button = findChild(row.itemAtIndex(11), "cardButton")
            compare(Accessibility.node(button).role, "Link")
            verify(Accessibility.node(button).focused)
            keyClick(Qt.Key_Enter)
            compare(opened.signalArguments[0][0], 12)
            keyClick(Qt.Key_Home)
            compare(row.currentIndex, 0)
        }
    }

    TestCase {
        name: "ArtistsAndGenres"
        when: windowShown

        function test_artists_are_round_portraits_that_open_the_artist() {
            Harness.reply("GET", "/api/artists", 200, JSON.stringify({ items: [
                { albumCount: 2, artwork: "a1", id: 1, name: "Nina", sortName: null, trackCount: 20 },
                { albumCount: 0, artwork: null, id: 2, name: "Odd", sortName: null, trackCount: 3 },
            ], total: 2 }))
            const model = Harness.artistsPage()
            const view = createTemporaryObject(artistsPage, host, { artistsPage: model })
            tryCompare(view, "count", 2, 30000)
            compare(view.subtitle, "2 artists")
            tryVerify(() => view.itemAtIndex(1) !== null, 30000)
            compare(findChild(view.itemAtIndex(0), "portrait").cornerRadius, 999)
            compare(findChild(view.itemAtIndex(0), "artistCount").text, "2 albums")
            compare(findChild(view.itemAtIndex(1), "artistCount").text, "3 tracks")
            const opened = createTemporaryObject(spy, host, { target: view, signalName: "openArtist" })
            mouseClick(view.itemAtIndex(1))
            compare(opened.signalArguments[0][0], 2)
        }

        function test_genres_open_a_grid_of_their_albums() {
            Harness.reply("GET", "/api/genres", 200, JSON.stringify([
                { albumCount: 3, id: 9, name: "Jazz", trackCount: 41 }]))
            const list = createTemporaryObject(genresPage, host, { genresPage: Harness.genresPage() })
            tryCompare(list, "count", 1, 30000)
            tryVerify(() => list.itemAtIndex(0) !== null, 30000)
            compare(findChild(list.itemAtIndex(0), "genreCounts").text, "3 albums · 41 tracks")
            const opened = createTemporaryObject(spy, host, { target: list, signalName: "openGenre" })
            mouseClick(list.itemAtIndex(0))
            compare(opened.signalArguments[0][0], "Jazz")

            Harness.reply("GET", "/api/albums", 200, host.page([host.album(1), host.album(2)], 9))
            const requests = Harness.requestCount
            const grid = createTemporaryObject(genrePage, host, { genrePage: Harness.genrePage("Jazz") })
            compare(grid.title, "Jazz")
            tryCompare(grid, "count", 2, 30000)
            compare(Harness.request(requests),
                    "GET /api/albums?offset=0&limit=1000&sort=artist&genre=Jazz")
        }
    }

    TestCase {
        name: "FocusPopover"
        when: windowShown

        // A value longer than the popover is wide: its chip is shortened to the popover's width,
        // keeping its count, and ends inside the popover.
        function test_a_long_value_is_shortened_inside_the_popover() {
            const genre = "Classical Music of the Long Nineteenth Century and Beyond, With Some "
                          + "Twentieth Century Music Too"
            Harness.reply("GET", "/api/focus/facets", 200, JSON.stringify({
                bits: [], folders: [], labels: [], sampleRates: [], years: [],
                genres: [{ count: 12, value: genre }, { count: 3, value: "Jazz" }] }))
            const editor = Harness.focusEditor()
            const popover = createTemporaryObject(focusPopover, host, { focusEditor: editor })
            popover.open()
            tryVerify(() => editor.loaded
                      && host.itemsNamed(popover.contentItem, "facetChip").length === 2, 30000)
            waitForRendering(popover.contentItem)
            const chips = host.itemsNamed(popover.contentItem, "facetChip")
            compare(chips[0].text, genre + "  12")
            const label = chips[0].children[0]
            verify(label.truncated, "the long chip is shortened")
            for (const chip of chips) {
                const box = chip.mapToItem(popover.contentItem, 0, 0)
                verify(box.x + chip.width <= popover.width - 16, chip.text
                       + " ends inside the popover: " + box.x + " + " + chip.width + " in "
                       + popover.width)
            }
            popover.close()
        }

        function test_chips_and_years_edit_the_focus() {
            Harness.clearFocus()
            Harness.setFocusFolder("")
            Harness.reply("GET", "/api/focus/facets", 200, JSON.stringify({
                bits: [{ count: 5, value: "24" }], folders: [], genres: [], labels: [],
                sampleRates: [{ count: 1234, value: "44100" }, { count: 2, value: "96000" }],
                years: [{ count: 1, value: "1999" }, { count: 1, value: "2001" }] }))
            const editor = Harness.focusEditor()
            const popover = createTemporaryObject(focusPopover, host, { focusEditor: editor })
            popover.open()
            tryVerify(() => editor.loaded, 30000)
            verify(findChild(popover.contentItem, "clearButton").visible)
            mouseClick(findChild(popover.contentItem, "clearButton"))
            compare(Harness.focusText, "")
            tryVerify(() => host.itemsNamed(popover.contentItem, "facetChip").length === 3, 30000)
            compare(host.texts(host.itemsNamed(popover.contentItem, "facetChip")),
                    ["44.1 kHz  1234", "96 kHz  2", "24-bit  5"])
            // Clicked where it is drawn, once the chips are placed.
            waitForRendering(popover.contentItem)
            mouseClick(host.itemsNamed(popover.contentItem, "facetChip")[1])
            compare(Harness.focusText, "sampleRate=96000")
            tryVerify(() => host.itemsNamed(popover.contentItem, "facetChip")[1].selected, 30000)

            const from = findChild(popover.contentItem, "yearFrom")
            verify(findChild(popover.contentItem, "yearRange").visible)
            // Every year from the first to the last, 2000 included though no album has it.
            compare(from.count, 4)
            from.activated(2)
            compare(Harness.focusText, "sampleRate=96000&yearFrom=2000")
            compare(from.currentIndex, 2)
            popover.close()
            tryVerify(() => !editor.loaded, 30000)
        }
    }
}
