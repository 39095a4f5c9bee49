import QtQuick
import QtQuick.Controls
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
    // The row of `index` that the view shows (not one it keeps to reuse); null while not made.
    function rowItem(view, index) {
        return Steps.findChildIn(view, "trackRows").itemAtIndex(index)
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
    // A list in a page of 400 that scrolls around it.
    Component {
        id: listComponent
        Flickable {
            id: listPage
            required property TrackRowsModel rows
            property alias list: pageList
            width: 600
            height: 400
            contentHeight: pageList.height
            function openMenu(row) { return pageList.openMenu(row) }
            TrackList {
                id: pageList
                width: 600
                height: implicitHeight
                rows: listPage.rows
                flickable: listPage
            }
        }
    }
    // What comes before a view in the Tab chain, and the view after it.
    Component {
        id: keyedTable
        Column {
            id: pair
            required property TrackRowsModel rows
            property alias before: button
            property alias table: table
            Button { id: button; text: "Before" }
            TrackTable { id: table; width: 900; height: 300; rows: pair.rows }
        }
    }
    // A page taller than any list of these tests: every row of its list is made, each where the
    // rows above it push it.
    Component {
        id: wholeListComponent
        Flickable {
            id: wholePage
            required property TrackRowsModel rows
            property alias list: wholeList
            width: 600
            height: 20000
            TrackList {
                id: wholeList
                width: 600
                height: implicitHeight
                rows: wholePage.rows
                flickable: wholePage
            }
        }
    }
    // A page of a fixed height that scrolls around a list as tall as its rows.
    Component {
        id: keyedList
        Flickable {
            id: page
            required property TrackRowsModel rows
            property alias before: button
            property alias list: list
            width: 600
            height: 200
            contentHeight: column.height
            Column {
                id: column
                Button { id: button; text: "Before" }
                TrackList {
                    id: list
                    width: 600
                    height: implicitHeight
                    rows: page.rows
                    flickable: page
                }
            }
        }
    }
    // What "Edit Tags…" opens: a modal sheet over the window that does not take the keys.
    Component {
        id: sheetComponent
        Popup {
            parent: Overlay.overlay
            modal: true
            visible: true
            closePolicy: Popup.NoAutoClose
            width: 200
            height: 100
        }
    }
    Component {
        id: playlistPageComponent
        PlaylistPage { width: 900; height: 400; app: fakeApp }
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
            // The entries live as long as the menu, whatever the garbage collector does.
            gc()
            wait(0)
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
            gc()
            wait(0)
            compare(host.menuTitles(submenu), ["Road", "-", "New Playlist from Selection"])

            const version = Harness.playlistsVersion()
            submenu.itemAt(0).triggered()
            tryVerify(() => Harness.playlistsVersion() === version + 1, 30000)
            compare(Harness.request(Harness.requestCount - 1), "POST /api/playlists/5/tracks")
        }
    }

    // The rows named in the accessibility tree of the view `list` (its ListView), by index.
    function accessibleRows(list) {
        const table = Accessibility.node(list)
        const rows = []
        for (const child of table.children) {
            const number = /^(?:\d+, )?Track (\d+)/.exec(child.name)
            if (number)
                rows.push(Object.assign({ index: Number(number[1]) - 1 }, child))
        }
        return rows.sort((a, b) => a.index - b.index)
    }

    TestCase {
        name: "TrackTableByKeysAndScreenReader"
        when: windowShown

        function keyed(count) {
            const pair = createTemporaryObject(keyedTable, host,
                                               { rows: Harness.rows(JSON.stringify(host.tracks(count))) })
            const list = findChild(pair.table, "trackRows")
            tryVerify(() => host.rowItem(pair.table, 0) !== null, 30000)
            return { before: pair.before, table: pair.table, list: list }
        }
        // The selected rows, as a screen reader finds them.
        function selectedRows(list) {
            return host.accessibleRows(list).filter(row => row.selected).map(row => row.index)
        }
        function rowInView(list, index) {
            const item = host.rowItem(list.parent, index)
            return item !== null && item.y >= list.contentY - 0.5
                && item.y + item.height <= list.contentY + list.height + 0.5
        }

        function test_tab_comes_in_on_the_first_row_and_keys_move_and_extend_the_selection() {
            const view = keyed(300)
            view.before.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(view.list.activeFocus, "Tab reaches the table")
            compare(view.table.rows.current, 0)
            verify(host.rowItem(view.table, 0).activeFocus, "the first row has the keys")
            compare(selectedRows(view.list), [])

            const page = Math.floor(view.list.height / view.table.rowHeight) - 1
            // [key, modifiers, the keyboard's row after it, the selection after it]
            const steps = [
                [Qt.Key_Down, Qt.NoModifier, 1, [1]],
                [Qt.Key_Down, Qt.ShiftModifier, 2, [1, 2]],
                [Qt.Key_Down, Qt.ShiftModifier, 3, [1, 2, 3]],
                [Qt.Key_Up, Qt.ShiftModifier, 2, [1, 2]],
                [Qt.Key_Down, Qt.ControlModifier, 3, [1, 2]],
                [Qt.Key_Down, Qt.ControlModifier, 4, [1, 2]],
                [Qt.Key_Space, Qt.NoModifier, 4, [1, 2, 4]],
                [Qt.Key_Up, Qt.NoModifier, 3, [3]],
                [Qt.Key_Up, Qt.NoModifier, 2, [2]],
                [Qt.Key_PageDown, Qt.NoModifier, 2 + page, [2 + page]],
                [Qt.Key_End, Qt.NoModifier, 299, [299]],
                [Qt.Key_PageUp, Qt.ShiftModifier, 299 - page,
                 Array.from({ length: page + 1 }, (_, i) => 299 - page + i)],
                [Qt.Key_Home, Qt.NoModifier, 0, [0]],
                [Qt.Key_Up, Qt.NoModifier, 0, [0]],
            ]
            for (const [key, modifiers, current, selection] of steps) {
                keyClick(key, modifiers)
                const step = "after key " + key + " with " + modifiers
                compare(view.table.rows.current, current, step)
                tryVerify(() => rowInView(view.list, current), 30000, step + ": the row is in view")
                compare(selectedRows(view.list), selection, step)
                verify(host.rowItem(view.table, current).activeFocus, step + ": the row has the keys")
            }
            verify(view.list.contentY === 0)

            // Return plays from the selection's first row, as a double-click does.
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down, Qt.ShiftModifier)
            const before = Harness.plays().length
            keyClick(Qt.Key_Return)
            compare(Harness.plays().length, before + 1)
            compare(Harness.plays()[before][1], 1)

            // Tab leaves the table; Shift+Tab comes back to the row it left.
            keyClick(Qt.Key_Tab)
            verify(!view.list.activeFocus, "Tab leaves the table")
            view.before.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(host.rowItem(view.table, 2).activeFocus)
        }

        function test_a_click_gives_the_table_the_keys() {
            const view = keyed(40)
            mouseClick(host.rowItem(view.table, 3))
            verify(host.rowItem(view.table, 3).activeFocus)
            keyClick(Qt.Key_End)
            compare(view.table.rows.current, 39)
            tryVerify(() => rowInView(view.list, 39), 30000)
            verify(view.list.contentY > 0, "the table scrolled to its end")
        }

        function test_the_menu_key_and_shift_F10_open_the_menu_of_the_selection() {
            const view = keyed(10)
            mouseClick(host.rowItem(view.table, 2))
            keyClick(Qt.Key_Down, Qt.ShiftModifier)
            keyClick(Qt.Key_Down, Qt.ShiftModifier)
            for (const [key, modifiers] of [[Qt.Key_Menu, Qt.NoModifier],
                                            [Qt.Key_F10, Qt.ShiftModifier]]) {
                keyClick(key, modifiers)
                const menu = view.table.menu
                verify(menu !== null)
                tryVerify(() => menu.opened, 30000)
                // Three tracks: no favourite entry.
                compare(host.menuTitles(menu).indexOf("Add to Favorites"), -1)
                keyClick(Qt.Key_Escape)
                tryVerify(() => !menu.visible, 30000)
                tryVerify(() => host.rowItem(view.table, 4).activeFocus, 30000,
                          "the keys come back to the table's row")
            }
            // "Play", highlighted as the menu opens by a key, chosen by Return, plays the three.
            keyClick(Qt.Key_Menu)
            tryVerify(() => view.table.menu.opened, 30000)
            gc()
            wait(0)
            const before = Harness.plays().length
            keyClick(Qt.Key_Return)
            tryCompare(Harness.plays(), "length", before + 1, 30000)
            compare(Harness.plays()[before][0], [3, 4, 5])

            // An entry that opens a sheet over the window (it shows without taking the keys): the
            // keys stay away from the table under it.
            keyClick(Qt.Key_Menu)
            const menu = view.table.menu
            tryVerify(() => menu.opened, 30000)
            const sheet = createTemporaryObject(sheetComponent, host)
            menu.close()
            tryVerify(() => !menu.visible, 30000)
            verify(sheet.visible)
            verify(!view.list.activeFocus, "the table under the sheet has no keys")
        }

        function test_a_screen_reader_finds_every_row_in_view_named_by_its_texts() {
            const list = [host.track(1, { album: "Blue", favorite: true }),
                          host.track(2, { available: false }), host.track(3)]
            for (let id = 4; id <= 60; ++id)
                list.push(host.track(id))
            const pair = createTemporaryObject(keyedTable, host,
                                               { rows: Harness.rows(JSON.stringify(list)) })
            const view = findChild(pair.table, "trackRows")
            tryVerify(() => host.rowItem(pair.table, 0) !== null, 30000)
            waitForRendering(view)

            const table = Accessibility.node(view)
            compare(table.role, "Table")
            compare(table.name, "Tracks")
            // Every row drawn in the view, and no other.
            const drawn = []
            const children = view.contentItem.children
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                if (child.objectName === "trackRow" && child.visible
                        && child.y < view.contentY + view.height)
                    drawn.push(child.index)
            }
            drawn.sort((a, b) => a - b)
            verify(drawn.length >= 10, drawn.length + " rows drawn")
            const rows = host.accessibleRows(view)
            compare(rows.map(row => row.index), drawn)
            for (const row of rows) {
                compare(row.role, "Row")
                verify(row.selectable)
            }
            compare(rows[0].name, "Track 1, Artist, Blue, 3:05, 16/44.1")
            compare(rows[0].description, "Favorite")
            compare(rows[1].name, "Track 2, Artist, 3:05, 16/44.1")
            compare(rows[1].description, "File unavailable")
            const heart = rows[0].children.find(child => child.role === "Button")
            verify(heart !== undefined, "the favourite button is a button")
            compare(heart.name, "Remove from Favorites")

            // Selection and the keys show in the tree.
            mouseClick(host.rowItem(pair.table, 2))
            let now = host.accessibleRows(view)
            verify(now[2].selected && now[2].focused)
            verify(!now[0].selected && !now[0].focused)

            // Pressing a row plays from it; the zone's track is read as playing.
            const before = Harness.plays().length
            verify(Accessibility.press(host.rowItem(pair.table, 1)))
            compare(Harness.plays().length, before + 1)
            compare(Harness.plays()[before][1], 1)
            Harness.setZone(3, true)
            compare(host.accessibleRows(view)[2].description, "Playing")
            Harness.setZone(-1, false)
        }
    }

    TestCase {
        name: "TrackListByKeysAndScreenReader"
        when: windowShown

        function keyed(count) {
            const list = []
            for (let id = 1; id <= count; ++id)
                list.push(host.track(id, { trackNo: id }))
            const page = createTemporaryObject(keyedList, host,
                                               { rows: Harness.rows(JSON.stringify(list)) })
            tryVerify(() => host.rowItem(page.list, 0) !== null, 30000)
            waitForRendering(page)
            return page
        }
        // Whether the row of `index` lies whole in the page's view.
        function rowInPage(page, index) {
            const row = host.rowItem(page.list, index).row
            const top = row.mapToItem(page.contentItem, 0, 0).y
            return top >= page.contentY - 0.5
                && top + row.height <= page.contentY + page.height + 0.5
        }

        function test_keys_move_through_the_rows_scrolling_the_page_and_play() {
            const page = keyed(30)
            const view = findChild(page.list, "trackRows")
            page.before.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(view.activeFocus, "Tab reaches the list")
            compare(page.list.rows.current, 0)
            verify(host.rowItem(page.list, 0).row.activeFocus)

            const steps = [[Qt.Key_Down, 1], [Qt.Key_Down, 2], [Qt.Key_End, 29], [Qt.Key_Up, 28],
                           [Qt.Key_Home, 0], [Qt.Key_PageDown, -1], [Qt.Key_PageUp, 0]]
            for (const [key, expected] of steps) {
                keyClick(key)
                const current = page.list.rows.current
                if (expected >= 0)
                    compare(current, expected, "after key " + key)
                else
                    verify(current > 1, "Page Down moves more than a row: " + current)
                verify(host.rowItem(page.list, current).row.activeFocus)
                verify(rowInPage(page, current), "row " + current + " is in view")
            }
            const top = page.contentY
            keyClick(Qt.Key_End)
            verify(page.contentY > top, "the page scrolled to the list's end")

            // Return and Space play from the keyboard's row.
            for (const key of [Qt.Key_Return, Qt.Key_Space]) {
                keyClick(Qt.Key_Up)
                const before = Harness.plays().length
                keyClick(key)
                compare(Harness.plays().length, before + 1)
                compare(Harness.plays()[before][1], page.list.rows.current)
            }

            // The menu key opens the menu of that row's track, and gives the keys back.
            keyClick(Qt.Key_Menu)
            const menu = page.list.menu
            tryVerify(() => menu !== null && menu.opened, 30000)
            verify(host.menuTitles(menu).indexOf("Add to Favorites") >= 0)
            keyClick(Qt.Key_Escape)
            tryVerify(() => host.rowItem(page.list, page.list.rows.current).row.activeFocus, 30000)
            keyClick(Qt.Key_F10, Qt.ShiftModifier)
            tryVerify(() => page.list.menu.opened, 30000)
            keyClick(Qt.Key_Escape)
        }

        function test_a_screen_reader_finds_a_list_of_the_rows() {
            const page = keyed(5)
            const view = findChild(page.list, "trackRows")
            const list = Accessibility.node(view)
            compare(list.role, "List")
            const rows = host.accessibleRows(view)
            compare(rows.length, 5)
            for (const row of rows)
                compare(row.role, "ListItem")
            compare(rows[2].name, "3, Track 3, Artist, 3:05, 16/44.1")
            mouseClick(host.rowItem(page.list, 3).row)
            verify(host.accessibleRows(view)[3].focused)
            const before = Harness.plays().length
            verify(Accessibility.press(host.rowItem(page.list, 4).row))
            compare(Harness.plays()[before][1], 4)
        }
    }

    TestCase {
        name: "PlaylistPageByKeys"
        when: windowShown

        function test_tab_goes_from_the_named_header_buttons_to_the_table() {
            const list = [host.track(1), host.track(2), host.track(3)]
            Harness.reply("GET", "/api/playlists/4", 200, JSON.stringify({
                playlist: { id: 4, name: "Drive", kind: "manual", trackCount: 3,
                            durationMs: 555000, updatedAt: 1 }, tracks: list }))
            const model = Harness.playlistPage(4)
            const view = createTemporaryObject(playlistPageComponent, host, { playlist: model })
            tryVerify(() => model.loaded, 30000)
            // Laid out (a frame may have been drawn already: no waiting for the next).
            waitForItemPolished(view)
            // The header's buttons are read by their names, without their glyphs.
            compare(Accessibility.node(findChild(view, "playButton")).name, "Play")
            compare(Accessibility.node(findChild(view, "playlistMenuButton")).name, "Playlist")
            findChild(view, "playButton").forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(findChild(view, "playlistMenuButton").activeFocus)
            keyClick(Qt.Key_Tab)
            verify(findChild(view, "trackRows").activeFocus, "Tab reaches the table")
            keyClick(Qt.Key_Down)
            const before = Harness.plays().length
            keyClick(Qt.Key_Return)
            compare(Harness.plays()[before][1], 1)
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
        name: "LongTrackList"
        when: windowShown

        // A box set: three discs of a hundred tracks, every seventh sung with a guest (a second
        // line under the title).
        function boxSet() {
            const list = []
            for (let i = 0; i < 300; ++i)
                list.push(host.track(i + 1, { discNo: Math.floor(i / 100) + 1, trackNo: i % 100 + 1,
                                              artist: i % 7 === 6 ? "Artist & Guest" : "Artist",
                                              albumArtist: "Artist" }))
            return list
        }
        function rows() {
            const rows = Harness.rows(JSON.stringify(boxSet()))
            rows.showDisc = true
            return rows
        }
        // The rows that `list` shows, with their places in it.
        function shown(list) {
            const view = findChild(list, "trackRows")
            const out = []
            const children = view.contentItem.children
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                if (child.objectName === "trackRow" && view.itemAtIndex(child.index) === child)
                    out.push({ index: child.index, y: child.mapToItem(list, 0, 0).y,
                               height: child.height })
            }
            return out
        }

        // The rows made for a page of 400 are a screenful, wherever the page is scrolled, and
        // each lies where the rows above it would push it: the same place as in a list that
        // makes them all, disc headers and second lines included.
        function test_a_box_set_makes_only_the_rows_in_view_at_their_places() {
            const whole = createTemporaryObject(wholeListComponent, host, { rows: rows() })
            tryVerify(() => host.rowItem(whole.list, 299) !== null, 30000)
            const places = shown(whole.list).sort((a, b) => a.index - b.index)
            compare(places.length, 300)
            const last = places[299]
            const headers = Steps.findAllIn(whole.list, "discHeader", [])
                .filter(header => header.visible).map(header => header.text)
            compare(headers, ["Disc 1", "Disc 2", "Disc 3"])

            const page = createTemporaryObject(listComponent, host, { rows: rows() })
            compare(page.list.height, last.y + last.height)
            for (const top of [0, 4321, page.contentHeight - page.height]) {
                page.contentY = top
                const made = Steps.findAllIn(page.list, "trackRow", [])
                verify(made.length < 20, "rows made at " + top + ": " + made.length)
                const rows = shown(page.list)
                for (const row of rows)
                    compare(row.y, places[row.index].y, "row " + row.index + " at " + top)
                // Every row in view is there.
                const inView = places.filter(place => place.y + place.height > top
                                             && place.y < top + page.height)
                for (const place of inView)
                    verify(rows.some(row => row.index === place.index),
                           "row " + place.index + " is shown at " + top)
            }
        }

        // End from the first row reaches the last one, which is made and has the keys, the page
        // scrolled to it; Home goes back; Return plays from the row with the keys.
        function test_keys_reach_the_rows_far_down() {
            const page = createTemporaryObject(listComponent, host, { rows: rows() })
            tryVerify(() => host.rowItem(page.list, 0) !== null, 30000)
            mouseClick(host.rowItem(page.list, 0).row)
            compare(page.rows.current, 0)
            keyClick(Qt.Key_End)
            compare(page.rows.current, 299)
            const last = host.rowItem(page.list, 299)
            verify(last !== null && last.row.activeFocus, "the last row has the keys")
            const top = last.row.mapToItem(page.contentItem, 0, 0).y
            verify(top >= page.contentY && top + last.row.height <= page.contentY + page.height,
                   "the last row is in view: " + top + " in " + page.contentY)
            keyClick(Qt.Key_PageUp)
            verify(page.rows.current < 299 && page.rows.current > 280, page.rows.current)
            verify(host.rowItem(page.list, page.rows.current).row.activeFocus)
            keyClick(Qt.Key_Home)
            compare(page.contentY, 0)
            verify(host.rowItem(page.list, 0).row.activeFocus)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_Up)
            const before = Harness.plays().length
            keyClick(Qt.Key_Return)
            compare(Harness.plays()[before][1], 298)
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
