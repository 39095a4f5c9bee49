import QtQuick
import QtQuick.Controls
import QtTest
import Quillet
import QuilletUI
import PagesTest
import "../../QuilletUI/TestSteps.js" as Steps

// The album, artist, search and For You pages drawn off screen, loading from the stub server:
// what each state shows, the controls' effects and the links they follow.
Item {
    id: host
    width: 900
    height: 700

    function track(id, fields) {
        return Object.assign({ addedAt: 1, artist: "A", artists: [], available: true,
                               discNo: null, durationMs: 185000, favorite: false,
                               fileName: "a.flac", folder: "",
                               format: { bitsPerSample: 16, channels: 2, codec: "flac",
                                         md5: "00", sampleRate: 44100, totalSamples: 44100 },
                               genres: [], id: id, metadataDamaged: false, replayGain: {},
                               size: 10, tagsIncomplete: false, title: "Track " + id },
                             fields || {})
    }
    function album(id, fields) {
        return Object.assign({ addedAt: 1, artist: { id: 5, name: "Nina" }, artwork: "k" + id,
                               durationMs: 2700000, id: id, label: null, maxBitsPerSample: 16,
                               maxSampleRate: 44100, title: "Album " + id, trackCount: 1,
                               year: null }, fields || {})
    }
    function artist(id, fields) {
        return Object.assign({ albumCount: 0, artwork: null, id: id, name: "Artist " + id,
                               sortName: null, trackCount: 0 }, fields || {})
    }
    function texts(item, name) {
        const out = []
        for (const child of Steps.allChildren(item))
            if (child.objectName === name && child.visible) out.push(child)
        return out
    }

    // The album cards made under `item`, shown or not, by their titles.
    function cards(item) {
        const out = []
        for (const child of Steps.allChildren(item))
            if (child.objectName === "cardButton") out.push(child.parent)
        return out
    }
    function card(item, title) {
        return cards(item).find(each => each.title === title && each.visible) || null
    }
    // An artist whose page lists `count` albums, "Album 1" to "Album <count>".
    function manyAlbums(artistId, count) {
        const albums = []
        for (let i = 1; i <= count; ++i)
            albums.push(host.album(i))
        Harness.reply("GET", "/api/artists/" + artistId, 200, JSON.stringify({
            artist: host.artist(artistId, { name: "Nina", trackCount: count }), albums: albums,
            appearsOn: [host.track(1)] }))
        Harness.reply("GET", "/api/artists/" + artistId + "/about", 404, "{}")
        return Harness.artistPage(artistId)
    }

    Component { id: albumPage; AlbumPage { anchors.fill: parent } }
    Component { id: artistPage; ArtistPage { anchors.fill: parent } }
    Component { id: searchPage; SearchResultsPage { anchors.fill: parent } }
    Component { id: forYouPage; ForYouPage { anchors.fill: parent } }

    SignalSpy { id: artistOpened; signalName: "artistOpened" }
    Component { id: spy; SignalSpy {} }

    TestCase {
        name: "AlbumPage"
        when: windowShown

        function test_header_tracks_controls_and_reload() {
            Harness.reply("GET", "/api/albums/7", 200, JSON.stringify({
                album: host.album(7, { title: "Blue", year: 2019, label: "Label",
                                       trackCount: 3 }),
                tracks: [host.track(1, { discNo: 1 }), host.track(2, { discNo: 2 }),
                         host.track(3, { discNo: 2, available: false })] }))
            Harness.reply("GET", "/api/albums/7/similar", 500, "{}")
            Harness.reply("GET", "/api/albums/7/credits", 404, "{}")
            const model = Harness.albumPage(7)
            const view = createTemporaryObject(albumPage, host, { page: model,
                                                                 changes: Harness })
            compare(view.title, "Album")
            verify(findChild(view, "progress").visible)
            tryVerify(() => model.loaded, 30000)
            tryCompare(findChild(view, "content"), "visible", true, 30000)
            verify(!findChild(view, "progress").visible)
            compare(view.title, "Blue")
            compare(findChild(view, "albumTitle").text, "Blue")
            compare(findChild(view, "facts").text, "2019 \u00b7 Label \u00b7 3 tracks \u00b7 45:00")
            compare(findChild(view, "artistLink").text, "Nina")
            verify(findChild(view, "artistLink").visible)
            compare(host.texts(view, "trackRow").length, 3)
            compare(host.texts(view, "discHeader").length, 2)
            // The similar albums failed: their row is hidden.
            tryVerify(() => Harness.requestsTo("/api/albums/7/similar").length === 1, 30000)
            verify(!findChild(view, "similar").visible)

            // Play takes the available tracks.
            mouseClick(findChild(view, "play"))
            compare(Harness.playedIds(Harness.playCount - 1), [1, 2])

            // The actions menu, in order.
            mouseClick(findChild(view, "more"))
            const menu = findChild(view, "actionsMenu")
            verify(menu !== null)
            tryVerify(() => menu.opened, 30000)
            const titles = []
            for (let i = 0; i < menu.count; ++i)
                if (menu.itemAt(i).text !== undefined) titles.push(menu.itemAt(i).text)
            compare(titles.filter(t => t.length > 0),
                    ["Play Next", "Add to Queue", "Add to Playlist", "Edit Album Tags…",
                     "Find Album Info…"])
            menu.close()

            // The artist link opens the artist.
            artistOpened.clear()
            artistOpened.target = view
            mouseClick(findChild(view, "artistLink"))
            compare(artistOpened.count, 1)
            compare(artistOpened.signalArguments[0][0], 5)

            // A library change reloads the page in place.
            Harness.libraryVersion = Harness.libraryVersion + 1
            tryVerify(() => Harness.requestsTo("/api/albums/7/similar").length === 2, 30000)
            // The credits section loads on its own, keyed by the album alone.
            compare(Harness.requestsTo("/api/albums/7").filter(r => !r.endsWith("/credits")),
                    ["GET /api/albums/7", "GET /api/albums/7/similar",
                     "GET /api/albums/7", "GET /api/albums/7/similar"])
            verify(findChild(view, "content").visible)
        }

        function test_tab_goes_from_the_header_to_the_tracks_whose_keys_scroll_the_page() {
            const tracks = []
            for (let id = 1; id <= 30; ++id)
                tracks.push(host.track(id, { trackNo: id }))
            Harness.reply("GET", "/api/albums/8", 200, JSON.stringify({
                album: host.album(8, { trackCount: 30 }), tracks: tracks }))
            Harness.reply("GET", "/api/albums/8/similar", 200, "[]")
            Harness.reply("GET", "/api/albums/8/credits", 404, "{}")
            const model = Harness.albumPage(8)
            const view = createTemporaryObject(albumPage, host, { page: model, changes: Harness })
            tryCompare(findChild(view, "content"), "visible", true, 30000)
            waitForRendering(view)
            const page = findChild(view, "content").contentItem
            const list = findChild(findChild(view, "tracks"), "trackRows")

            findChild(view, "more").forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(list.activeFocus, "Tab goes from the header's last button to the tracks")
            compare(model.tracks.current, 0)
            compare(page.contentY, 0)
            keyClick(Qt.Key_End)
            compare(model.tracks.current, 29)
            verify(page.contentY > 0, "the page scrolled to the last track")
            const last = list.currentItem.row
            const top = last.mapToItem(page.contentItem, 0, 0).y
            verify(top + last.height <= page.contentY + page.height + 0.5, "the last track is in view")
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Return)
            compare(Harness.playedStart(Harness.playCount - 1), 28)
        }

        // The credits as the page builds them: a credited person who is an artist of the
        // catalogue is a link to the artist, by mouse, keyboard and screen reader; one who is not
        // is plain text. Long names stay inside their column.
        function test_credits_show_every_name_in_its_column() {
            const longName = "The Orchestra of the Age of Enlightenment and Its Chorus, "
                             + "Conducted on the Night of the First Performance"
            const credit = (name, artistId, detail, tracks) => ({
                name: name, artistId: artistId, detail: detail || null, mbid: null,
                tracks: tracks || [] })
            Harness.reply("GET", "/api/albums/14", 200, JSON.stringify({
                album: host.album(14), tracks: [host.track(1)] }))
            Harness.reply("GET", "/api/albums/14/similar", 200, "[]")
            Harness.reply("GET", "/api/albums/14/credits", 200, JSON.stringify({
                albumId: 14, fetchedAt: 1, releaseId: "r",
                releaseUrl: "https://musicbrainz.org/release/r", album: [
                    { role: "composer", names: [credit("Nadia Catalogue", 31, null, ["1"]),
                                                credit("Plain Composer", null)] },
                    { role: "performing orchestra", names: [credit(longName, 32),
                                                            credit(longName, null)] },
                    { role: "producer", names: [credit("Quinn", null)] }],
                tracks: [{ position: "1", title: "Dawn", trackId: 1, credits: [
                    { role: "composer", names: [credit("Nadia Catalogue", 31)] }] }] }))
            const model = Harness.albumPage(14)
            const view = createTemporaryObject(albumPage, host, { page: model })
            tryVerify(() => model.loaded && model.credits.content
                      === AlbumCreditsSectionModel.Groups, 30000)
            waitForRendering(view)

            const groups = findChild(view, "groups")
            verify(groups.visible)
            // The orchestra's column has a neighbour that a long name could run over.
            verify(groups.columns >= 3, groups.columns + " columns")
            const links = host.texts(groups, "creditedArtist")
            const plain = host.texts(groups, "creditedName")
            compare(links.map(link => link.text), ["Nadia Catalogue", longName])
            compare(plain.map(name => name.text), ["Plain Composer", longName, "Quinn"])
            verify(host.texts(groups, "creditDetail").some(d => d.text === "Track 1"))

            // Each name inside its own column: wrapped or shortened, never over the next one.
            for (const name of links.concat(plain)) {
                let column = name
                while (column.parent !== groups)
                    column = column.parent
                const box = name.mapToItem(groups, 0, 0)
                const cell = column.mapToItem(groups, 0, 0)
                verify(box.x + name.width <= cell.x + column.width + 0.5,
                       name.text + " ends inside its column")
                verify(name.contentWidth <= name.width + 0.5 || name.truncated,
                       name.text + " fits its width or is shortened")
            }
            const wide = links[1]
            verify(wide.lineCount > 1 || wide.truncated, "the long name wraps or is shortened")

            // The link: a focusable control named by the artist, a link for a screen reader.
            const link = links[0]
            compare(link.Accessible.role, Accessible.Link)
            compare(link.Accessible.name, "Nadia Catalogue")
            verify(link.activeFocusOnTab)
            artistOpened.clear()
            artistOpened.target = view
            mouseClick(link)
            compare(artistOpened.count, 1)
            compare(artistOpened.signalArguments[0][0], 31)
            // Return and Space open it from the keyboard, the press action from a screen reader.
            link.forceActiveFocus()
            for (const key of [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space])
                keyClick(key)
            compare(artistOpened.count, 4)
            verify(Accessibility.press(links[1]))
            compare(artistOpened.count, 5)
            compare(artistOpened.signalArguments[4][0], 32)
        }

        function test_similar_albums_and_no_artist() {
            Harness.reply("GET", "/api/albums/8", 200, JSON.stringify({
                album: host.album(8, { artist: null, artwork: null }),
                tracks: [host.track(4, { discNo: 1 }), host.track(5)] }))
            Harness.reply("GET", "/api/albums/8/similar", 200,
                          JSON.stringify([host.album(9), host.album(10)]))
            Harness.reply("GET", "/api/albums/8/credits", 404, "{}")
            const model = Harness.albumPage(8)
            const view = createTemporaryObject(albumPage, host, { page: model })
            tryVerify(() => model.similar.count === 2, 30000)
            verify(findChild(view, "similar").visible)
            compare(host.texts(findChild(view, "similar"), "cardButton").length, 2)
            verify(!findChild(view, "artistLink").visible)
            compare(host.texts(view, "discHeader").length, 0)
            compare(findChild(view, "cover").url, "")
        }

        // A box set of 300 tracks opens with a screenful of rows made; at the page's end its
        // last tracks are made and shown, in view, and still no more than a screenful.
        function test_a_box_set_makes_only_the_rows_in_view() {
            const tracks = []
            for (let i = 0; i < 300; ++i)
                tracks.push(host.track(i + 1, { discNo: Math.floor(i / 100) + 1,
                                                trackNo: i % 100 + 1 }))
            Harness.reply("GET", "/api/albums/9", 200, JSON.stringify({
                album: host.album(9, { trackCount: 300 }), tracks: tracks }))
            Harness.reply("GET", "/api/albums/9/similar", 200, "[]")
            Harness.reply("GET", "/api/albums/9/credits", 404, "{}")
            const model = Harness.albumPage(9)
            const view = createTemporaryObject(albumPage, host, { page: model })
            tryCompare(findChild(view, "content"), "visible", true, 30000)
            const made = () => Steps.findAllIn(findChild(view, "tracks"), "trackRow", []).length
            tryVerify(() => made() > 0, 30000)
            verify(made() < 30, made() + " rows made")
            const page = findChild(view, "content").contentItem
            const list = findChild(findChild(view, "tracks"), "trackRows")
            // To the page's end, again while the page grows (its column lays out what came in at
            // the next frame).
            tryVerify(() => {
                page.contentY = page.contentHeight - page.height
                return list.itemAtIndex(299) !== null
            }, 30000)
            verify(made() < 30, made() + " rows made")
            const last = list.itemAtIndex(299)
            compare(findChild(last, "title").text, "Track 300")
            const top = last.mapToItem(page.contentItem, 0, 0).y
            verify(top >= page.contentY && top + last.height <= page.contentY + page.height,
                   "the last track is in view: " + top + " in " + page.contentY)
        }
    }

    TestCase {
        name: "ArtistPage"
        when: windowShown

        function test_sections_follow_what_the_artist_has() {
            Harness.reply("GET", "/api/artists/5", 200, JSON.stringify({
                artist: host.artist(5, { name: "Nina", albumCount: 9, trackCount: 40 }),
                albums: [host.album(1), host.album(2)], appearsOn: [] }))
            Harness.reply("GET", "/api/artists/5/about", 404, "{}")
            const model = Harness.artistPage(5)
            const view = createTemporaryObject(artistPage, host, { page: model,
                                                                  changes: Harness })
            compare(view.title, "Artist")
            verify(!findChild(view, "content").visible)
            tryVerify(() => model.loaded, 30000)
            compare(view.title, "Nina")
            compare(findChild(view, "name").text, "Nina")
            compare(findChild(view, "counts").text, "2 albums \u00b7 40 tracks")
            verify(findChild(view, "albumsHeading").visible)
            compare(host.texts(findChild(view, "albums"), "cardButton").length, 2)
            verify(!findChild(view, "appearsOnHeading").visible)
            verify(!findChild(view, "appearsOn").visible)
            compare(findChild(view, "portrait").url, "")

            // The artist is gone after a library change: empty page titled "Artist".
            Harness.reply("GET", "/api/artists/5", 404, "{\"error\":\"not found\"}")
            Harness.libraryVersion = Harness.libraryVersion + 1
            tryVerify(() => !model.loaded, 30000)
            compare(view.title, "Artist")
            verify(!findChild(view, "content").visible)
        }

        function test_hundreds_of_albums_make_only_the_cards_in_view() {
            const model = host.manyAlbums(11, 410)
            const view = createTemporaryObject(artistPage, host, { page: model })
            tryVerify(() => model.loaded, 30000)
            const grid = findChild(view, "albums")
            const page = grid.flickable
            tryVerify(() => host.card(grid, "Album 1") !== null, 30000)
            // A few rows are made; the other 400 albums wait until they come into view.
            verify(host.cards(grid).length < 50, host.cards(grid).length)
            compare(grid.height, grid.rows * grid.rowHeight - grid.rowSpacing)

            // At the page's end the last albums are drawn where the whole grid has them: in the
            // last row, in their column, within the page's view; the first rows are let go.
            tryVerify(() => {
                page.contentY = page.contentHeight - page.height
                return host.card(grid, "Album 410") !== null
            }, 30000)
            verify(host.cards(grid).length < 50, host.cards(grid).length)
            verify(host.card(grid, "Album 1") === null)
            const last = host.card(grid, "Album 410")
            const column = 409 % grid.columns
            const left = (grid.width - grid.columns * grid.cardWidth
                          - (grid.columns - 1) * grid.columnSpacing) / 2
            const place = last.mapToItem(grid, 0, 0)
            fuzzyCompare(place.x, left + column * (grid.cardWidth + grid.columnSpacing), 0.5)
            fuzzyCompare(place.y, (grid.rows - 1) * grid.rowHeight, 0.5)
            const shown = last.mapToItem(page, 0, 0)
            verify(shown.y >= 0 && shown.y + last.height <= page.height, shown.y)
            verify(findChild(view, "appearsOn").visible)

            // Half way down, the cards in view are the albums of the rows there.
            page.contentY = grid.pageTop + 50 * grid.rowHeight
            const middle = 50 * grid.columns + 1
            tryVerify(() => host.card(grid, "Album " + middle) !== null, 30000)
            fuzzyCompare(host.card(grid, "Album " + middle).mapToItem(page, 0, 0).y, 0, 0.5)
        }

        function test_keys_move_between_the_cards_and_scroll_the_page() {
            const model = host.manyAlbums(12, 410)
            const view = createTemporaryObject(artistPage, host, { page: model })
            tryVerify(() => model.loaded, 30000)
            const grid = findChild(view, "albums")
            const page = grid.flickable
            const columns = grid.columns
            tryVerify(() => host.card(grid, "Album 1") !== null, 30000)
            // The keys scroll the page as tall as it is laid out: once it has placed the grid.
            for (let item = grid; item; item = item.parent)
                waitForItemPolished(item, 30000)
            const opened = createTemporaryObject(spy, host, { target: view,
                                                              signalName: "albumOpened" })
            const focused = () => view.Window.activeFocusItem
            // The focused card is in the page's view.
            const inView = () => {
                const y = focused().mapToItem(page, 0, 0).y
                return y >= 0 && y + focused().height <= page.height
            }

            grid.forceActiveFocus()
            compare(Accessibility.node(focused()).name, "Album 1 \u2014 Nina")
            keyClick(Qt.Key_End)
            compare(grid.currentIndex, 409)
            compare(Accessibility.node(focused()).name, "Album 410 \u2014 Nina")
            tryVerify(inView, 30000)
            keyClick(Qt.Key_Home)
            compare(grid.currentIndex, 0)
            tryVerify(inView, 30000)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Right)
            compare(grid.currentIndex, columns + 1)
            const pageRows = Math.floor(page.height / grid.rowHeight)
            keyClick(Qt.Key_PageDown)
            compare(grid.currentIndex, columns + 1 + pageRows * columns)
            tryVerify(inView, 30000)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Up)
            const current = pageRows * columns
            compare(grid.currentIndex, current)
            tryVerify(inView, 30000)

            keyClick(Qt.Key_Return)
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], current + 1)
            keyClick(Qt.Key_Space)
            compare(opened.count, 2)
            // Keys the grid does not know go on to the page.
            keyClick(Qt.Key_A)
            compare(grid.currentIndex, current)
        }

        function test_the_wheel_over_the_cards_scrolls_the_page_and_stops() {
            const model = host.manyAlbums(14, 410)
            const view = createTemporaryObject(artistPage, host, { page: model })
            tryVerify(() => model.loaded, 30000)
            const grid = findChild(view, "albums")
            const page = grid.flickable
            tryVerify(() => host.card(grid, "Album 1") !== null, 30000)
            // The wheel goes where the card is drawn: once the page has placed the grid.
            for (let item = grid; item; item = item.parent)
                waitForItemPolished(item, 30000)
            page.contentY = grid.pageTop
            const card = host.card(grid, "Album 2")
            for (let item = card; item; item = item.parent)
                waitForItemPolished(item, 30000)
            mouseWheel(card, card.width / 2, card.height / 2, 0, -120)
            const moved = page.contentY - grid.pageTop
            verify(moved > 0, moved)
            wait(300)
            compare(page.contentY - grid.pageTop, moved)
            mouseWheel(card, card.width / 2, card.height / 2, 0, -360)
            fuzzyCompare(page.contentY - grid.pageTop, 4 * moved, 1)
        }

        function test_a_card_is_a_link_named_by_its_album_and_artist() {
            const model = host.manyAlbums(13, 2)
            const view = createTemporaryObject(artistPage, host, { page: model })
            tryVerify(() => model.loaded, 30000)
            const grid = findChild(view, "albums")
            tryVerify(() => host.card(grid, "Album 2") !== null, 30000)
            const button = findChild(host.card(grid, "Album 2"), "cardButton")
            const seen = Accessibility.node(button)
            compare(seen.role, "Link")
            compare(seen.name, "Album 2 \u2014 Nina")
            const opened = createTemporaryObject(spy, host, { target: view,
                                                              signalName: "albumOpened" })
            verify(Accessibility.press(button))
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], 2)
        }

        // A name longer than the page: two lines, then shortened, ending inside the page.
        function test_a_long_name_is_shortened_inside_the_page() {
            const name = "The Philharmonic Orchestra and Chorus of the Long Evening Concerts, "
                         + "With Soloists From Every Corner of the Continent and Beyond"
            Harness.reply("GET", "/api/artists/7", 200, JSON.stringify({
                artist: host.artist(7, { name: name, trackCount: 3 }), albums: [],
                appearsOn: [host.track(1)] }))
            Harness.reply("GET", "/api/artists/7/about", 404, "{}")
            const model = Harness.artistPage(7)
            const view = createTemporaryObject(artistPage, host, { page: model })
            tryVerify(() => model.loaded, 30000)
            waitForRendering(view)
            const shown = findChild(view, "name")
            compare(shown.text, name)
            verify(shown.truncated, "the name is shortened")
            compare(shown.lineCount, 2)
            const content = findChild(view, "content")
            for (const part of [shown, findChild(view, "counts")]) {
                const box = part.mapToItem(content, 0, 0)
                verify(box.x + part.width <= content.width + 0.5, part.objectName
                       + " ends inside the page: " + box.x + " + " + part.width + " in "
                       + content.width)
            }
        }

        function test_appearances_only() {
            Harness.reply("GET", "/api/artists/6", 200, JSON.stringify({
                artist: host.artist(6, { trackCount: 2 }), albums: [],
                appearsOn: [host.track(1), host.track(2)] }))
            Harness.reply("GET", "/api/artists/6/about", 404, "{}")
            const model = Harness.artistPage(6)
            const view = createTemporaryObject(artistPage, host, { page: model })
            tryVerify(() => model.loaded, 30000)
            verify(!findChild(view, "albumsHeading").visible)
            verify(findChild(view, "appearsOnHeading").visible)
            compare(host.texts(findChild(view, "appearsOn"), "trackRow").length, 2)
            compare(findChild(view, "counts").text, "0 albums \u00b7 2 tracks")
        }
    }

    TestCase {
        name: "SearchResultsPage"
        when: windowShown

        // Answers the search with `body` and waits until the page shows what `shown` checks.
        function search(body, shown) {
            Harness.reply("GET", "/api/search", 200, body)
            const before = Harness.requestsTo("/api/search").length
            Harness.advance(200)
            tryVerify(() => Harness.requestsTo("/api/search").length === before + 1, 30000)
            tryVerify(shown, 30000)
        }

        function test_only_matching_sections_and_the_artist_link() {
            const model = Harness.searchPage("nin")
            const view = createTemporaryObject(searchPage, host, { page: model })
            compare(view.title, "Search")
            verify(!findChild(view, "content").visible)
            search(JSON.stringify({ artists: [], albums: [],
                                    tracks: [host.track(1), host.track(2)] }),
                   () => model.tracks.count === 2)
            verify(!findChild(view, "artistsHeading").visible)
            verify(!findChild(view, "albumsHeading").visible)
            verify(findChild(view, "tracksHeading").visible)
            verify(!findChild(view, "noResults").visible)
            compare(host.texts(findChild(view, "tracks"), "trackRow").length, 2)

            model.text = "nina"
            search(JSON.stringify({ artists: [host.artist(3), host.artist(4)],
                                    albums: [host.album(1)], tracks: [] }),
                   () => model.artists.count === 2)
            compare(Harness.requestsTo("/api/search").slice(-2),
                    ["GET /api/search?q=nin&limit=50", "GET /api/search?q=nina&limit=50"])
            verify(findChild(view, "artistsHeading").visible)
            verify(findChild(view, "albumsHeading").visible)
            verify(!findChild(view, "tracksHeading").visible)
            const entries = host.texts(findChild(view, "artists"), "artistEntry")
            compare(entries.length, 2)
            artistOpened.clear()
            artistOpened.target = view
            waitForRendering(view)
            mouseClick(entries[0])
            compare(artistOpened.count, 1)
            compare(artistOpened.signalArguments[0][0], 3)
        }

        function test_the_results_are_reached_by_tab_keys_and_a_screen_reader() {
            const model = Harness.searchPage("ni")
            const view = createTemporaryObject(searchPage, host, { page: model })
            const albums = []
            for (let i = 1; i <= 50; ++i)
                albums.push(host.album(i))
            search(JSON.stringify({ artists: [host.artist(3), host.artist(4), host.artist(5)],
                                    albums: albums, tracks: [] }),
                   () => model.albums.count === 50)
            const strip = findChild(view, "artists")
            const grid = findChild(view, "albums")
            tryVerify(() => host.card(grid, "Album 1") !== null, 30000)
            // The albums' cards are made as they come into view.
            verify(host.cards(grid).length < 30, host.cards(grid).length)
            const focused = () => view.Window.activeFocusItem
            const albumOpened = createTemporaryObject(spy, host, { target: view,
                                                                   signalName: "albumOpened" })
            artistOpened.clear()
            artistOpened.target = view

            // Tab goes to the artists, then to the albums; each is one stop.
            view.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(strip.activeFocus)
            compare(Accessibility.node(focused()).role, "Link")
            compare(Accessibility.node(focused()).name, "Artist 3")
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Return)
            compare(artistOpened.count, 1)
            compare(artistOpened.signalArguments[0][0], 4)
            keyClick(Qt.Key_Tab)
            verify(grid.activeFocus)
            compare(Accessibility.node(focused()).name, "Album 1 \u2014 Nina")
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_Space)
            compare(albumOpened.count, 1)
            compare(albumOpened.signalArguments[0][0], 50)

            // A screen reader's press action opens an artist.
            const entry = host.texts(strip, "artistEntry")[2]
            verify(Accessibility.press(entry))
            compare(artistOpened.count, 2)
            compare(artistOpened.signalArguments[1][0], 5)
        }

        function test_no_results_names_the_text() {
            const model = Harness.searchPage("zzq")
            const view = createTemporaryObject(searchPage, host, { page: model })
            search(JSON.stringify({ artists: [], albums: [], tracks: [] }), () => model.noResults)
            const placeholder = findChild(view, "noResults")
            verify(placeholder.visible)
            compare(placeholder.topPadding, 80)
            verify(placeholder.children[0].text.indexOf("zzq") >= 0)
        }
    }

    TestCase {
        name: "ForYouPage"
        when: windowShown

        function feedPage(sections, next) {
            return JSON.stringify({ sections: sections, nextPage: next })
        }
        function section(id, kind, mixes, albums) {
            return { id: id, kind: kind, title: "Title " + id, reason: "Because",
                     mixes: mixes || [], albums: albums || [] }
        }
        function mix(id, tracks) {
            return { id: id, title: "Mix " + id, subtitle: "S", artwork: [], tracks: tracks }
        }

        function test_empty_and_failed_feeds() {
            Harness.reply("GET", "/api/feed", 200, feedPage([], null))
            const model = Harness.forYouPage()
            const view = createTemporaryObject(forYouPage, host, { page: model,
                                                                  changes: Harness })
            compare(view.title, "For You")
            tryCompare(model, "footer", ForYouPageModel.Nothing, 30000)
            const empty = findChild(view, "nothingYet")
            verify(empty.visible)
            compare(findChild(empty, "title").text, "Nothing to suggest yet")
            compare(findChild(empty, "description").text,
                    "Play some albums and this page will learn what you like.")

            // The first page fails; a library change tries again.
            Harness.reply("GET", "/api/feed", 503, "{}")
            Harness.libraryVersion = Harness.libraryVersion + 1
            tryCompare(model, "footer", ForYouPageModel.Failed, 30000)
            const failed = findChild(view, "failed")
            verify(failed.visible)
            compare(findChild(failed, "title").text, "Couldn't load recommendations")
            verify(!findChild(failed, "description").visible)
            Harness.reply("GET", "/api/feed", 200,
                          feedPage([section("a", "albums", [], [host.album(1)])], null))
            Harness.libraryVersion = Harness.libraryVersion + 1
            tryCompare(model, "footer", ForYouPageModel.End, 30000)
            verify(findChild(view, "endText").visible)
        }

        function test_a_first_page_that_does_not_fill_the_view_asks_for_the_next() {
            Harness.reply("GET", "/api/feed", 200,
                          feedPage([section("s0", "mixes", [mix("m0", [host.track(1)])])], 1))
            const model = Harness.forYouPage()
            const view = createTemporaryObject(forYouPage, host, { page: model })
            // The footer is still in view once the first page is laid out: the next page is
            // asked for without any scrolling.
            tryVerify(() => Harness.requestsTo("/api/feed").some(
                          request => request.indexOf("GET /api/feed?page=1&") === 0), 30000)
            Harness.reply("GET", "/api/feed", 200,
                          feedPage([section("s1", "albums", [], [host.album(1)])], null))
            tryVerify(() => findChild(view, "endText").visible, 30000)
            compare(model.feed.rowCount(), 2)
        }

        function test_a_row_of_mixes_wider_than_the_page_scrolls_like_the_album_rows() {
            const many = []
            for (let i = 0; i < 6; ++i)
                many.push(mix("m" + i, [host.track(i + 1)]))
            Harness.reply("GET", "/api/feed", 200, feedPage([section("s", "mixes", many)], null))
            const model = Harness.forYouPage()
            const view = createTemporaryObject(forYouPage, host, { page: model })
            tryVerify(() => findChild(view, "endText").visible, 30000)
            const row = findChild(view, "mixRow")
            verify(row.contentWidth > row.width, "six mixes are wider than the page")
            const bar = findChild(row, "rowScrollBar")
            verify(bar !== null && bar.visible, "the row shows its scroll bar")
            verify(bar.y + bar.height <= row.height, "the scroll bar lies inside the row")
            compare(row.contentX, 0)
            // Shift with the wheel moves the row sideways, up to its end and no further.
            mouseWheel(row, row.width / 2, row.height / 2, 0, -120, Qt.NoButton,
                       Qt.ShiftModifier)
            tryVerify(() => row.contentX > 0, 30000)
            for (let i = 0; i < 10; ++i)
                mouseWheel(row, row.width / 2, row.height / 2, 0, -120, Qt.NoButton,
                           Qt.ShiftModifier)
            tryCompare(row, "contentX", row.contentWidth - row.width, 30000)
            // Without Shift the wheel is the page's.
            mouseWheel(row, row.width / 2, row.height / 2, 0, 120)
            compare(row.contentX, row.contentWidth - row.width)
        }

        function test_scrolling_pages_in_and_mixes_play() {
            const tall = []
            for (let i = 0; i < 6; ++i)
                tall.push(section("p0-" + i, "mixes", [mix("m" + i, [host.track(i + 1)])]))
            Harness.reply("GET", "/api/feed", 200, feedPage(tall, 1))
            const before = Harness.requestsTo("/api/feed").length
            const model = Harness.forYouPage()
            const view = createTemporaryObject(forYouPage, host, { page: model })
            tryVerify(() => model.feed.rowCount() === 6, 30000)
            // The sections fill more than the page: nothing more is asked until the user
            // scrolls to the end.
            const list = findChild(view, "sections")
            tryVerify(() => list.contentHeight > list.height, 30000)
            verify(!list.footerInView)
            compare(Harness.requestsTo("/api/feed").length, before + 1)

            Harness.reply("GET", "/api/feed", 200,
                          feedPage([section("p1", "albums", [], [host.album(1)])], null))
            list.contentY = Math.max(0, list.contentHeight - list.height)
            tryVerify(() => model.feed.rowCount() === 7, 30000)
            const feedRequests = Harness.requestsTo("/api/feed")
            compare(feedRequests.length, before + 2)
            compare(feedRequests[before + 1].indexOf("GET /api/feed?page=1&"), 0)
            list.contentY = Math.max(0, list.contentHeight - list.height)
            tryVerify(() => findChild(view, "endText").visible, 30000)
            // The album section's row shows its album.
            compare(host.texts(view, "cardButton").length, 1)
            list.contentY = 0
            list.contentY = Math.max(0, list.contentHeight - list.height)
            compare(Harness.requestsTo("/api/feed").length, before + 2)

            // A mix card plays its mix; the first mix has track 1.
            list.contentY = 0
            const plays = Harness.playCount
            tryVerify(() => host.texts(view, "cover").length > 0, 30000)
            // The scroll back has been drawn before the card is clicked where it now is.
            waitForRendering(view)
            mouseClick(host.texts(view, "cover")[0])
            compare(Harness.playCount, plays + 1)
            compare(Harness.playedIds(plays), [1])
        }
    }
}
