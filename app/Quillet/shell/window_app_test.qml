import QtQuick
import QtQuick.Controls
import QtTest
import Quillet
import QuilletUI
import AppWindowTest
import "../../QuilletUI/TestSteps.js" as Steps

// The main window's content over a real app model, driven as a person drives it: a click or a
// key, then what the window shows. The server is a local stub; the cases serve its replies.
Item {
    id: host
    width: 1320
    height: 820

    MainView {
        id: mainView
        anchors.fill: parent
        main: Harness.main
        app: Harness.app
    }

    // The real main window, menu bar and all, at its minimum size: a second window over the same
    // models as the view above.
    Component {
        id: mainWindowComponent
        Main {
            model: Harness.app
            main: Harness.main
            width: minimumWidth
            height: minimumHeight
        }
    }

    // Each case starts on the albums with no zone selected.
    component Case: WindowTestCase {
        view: mainView
        harness: Harness

        function init() {
            verify(Harness.connected(), "the app model is connected to the stub server")
            // The keys go to this window, also after a case had a window of its own in front.
            host.Window.window.requestActivate()
            tryVerify(() => host.Window.active, patience, "the test's window is active")
            Harness.select("")
            Harness.focusGenre("")
            Harness.main.search = ""
            Harness.main.showFocus = false
            while (Harness.main.depth > 0)
                Harness.main.goBack()
        }
        // Plays `count` tracks of album 3 on the own zone, at `current` (an index of the queue).
        function playOwnZone(count, current) {
            const tracks = []
            for (let i = 0; i < count; ++i)
                tracks.push(track(301 + i, { album: "Album 3", albumId: 3 }))
            const version = Harness.setQueue(JSON.stringify({
                zoneId: Harness.ownId, version: 0, currentIndex: current,
                items: tracks.map((t, i) => ({ position: i, auto: false, track: t }))
            }))
            sendZone(zone(Harness.ownId, { state: "playing", currentIndex: current,
                                           currentTrack: tracks[current], queueLength: count,
                                           queueVersion: version }))
            tryVerify(() => Harness.queueVersion() === version, patience)
            return tracks
        }
        // The queue panel's rows, in their order.
        function queueRows() {
            const list = item("queueList")
            const found = []
            return childrenOf(list.contentItem).filter(child => child.objectName === "queueRow")
                .sort((a, b) => a.index - b.index)
        }
        function currentRow() {
            return queueRows().findIndex(row => row.current)
        }
        // Chooses the sidebar entry titled `title`, as a click on it does.
        function choose(title) {
            const list = shown("sidebarList")
            let row = null
            tryVerify(() => {
                row = null
                const stack = [list]
                while (stack.length > 0 && row === null) {
                    const next = stack.pop()
                    if (next.objectName === "sidebarRow" && next.title === title)
                        row = next
                    for (const child of childrenOf(next))
                        stack.push(child)
                    if (next.contentItem)
                        stack.push(next.contentItem)
                }
                return row !== null
            }, patience, "the sidebar has " + title)
            click(row)
        }
    }

    Case {
        name: "GenrePage"

        function test_anAlbumCardOpensItsAlbum() {
            serve("/api/albums", page([album(11, { title: "Kind of Blue" }), album(12)]))
            Harness.main.openGenre("Jazz")
            const genre = shown("routePage")
            tryVerify(() => find("cardButton", genre) !== null, patience)
            click(shown("cardButton", genre))
            compare(Harness.main.depth, 2)
            compare(Harness.main.routeKind(1), "album")
        }
    }

    Case {
        name: "PlayerBar"

        function test_signalPathPopoverOpensAboveTheBarAndTheBadgeClosesIt() {
            playOwnZone(3, 0)
            const badge = shown("signalBadge")
            click(badge)
            const popover = badge.popover
            tryVerify(() => popover.opened, patience)
            const box = rectOf(popover.contentItem)
            const above = rectOf(badge)
            verify(box.y + box.height <= above.y, "the popover ends above the badge: "
                   + (box.y + box.height) + " > " + above.y)
            verify(box.height >= popover.contentItem.implicitHeight - 1,
                   "the popover has its own height, " + box.height)
            click(badge)
            tryVerify(() => !popover.visible, patience)
            verify(!Harness.main.playerBar.showSignalPath)
        }

        function test_choosingAZoneClosesThePicker() {
            sendZone(zone("den", { name: "Den", playerId: "endpoint-den" }))
            const picker = click("zonePicker")
            openedMenu(picker.menu)
            const items = []
            for (let i = 0; i < picker.menu.count; ++i)
                items.push(picker.menu.itemAt(i))
            const den = items.find(entry => entry.text.endsWith("Den"))
            click(den)
            tryVerify(() => !picker.menu.visible, patience)
            compare(item("zoneName").text, "Den")
        }

        // A zone's name is shortened at a width of its own: however long, it leaves the
        // progress slider of the window at its default size the width it has beside a short one.
        function test_aLongZoneNameLeavesTheSliderItsWidth() {
            const longName = "The Listening Room at the Far End of the Upstairs Corridor, "
                         + "Second Door on the Left"
            const widths = []
            for (const name of ["Den", longName]) {
                sendZone(zone("named", { name: name, playerId: "endpoint-named",
                                         state: "playing", currentTrack: track(611) }))
                Harness.select("named")
                tryCompare(item("zoneName"), "text", name, patience)
                waitForRendering(view)
                widths.push(shown("slider").width)
            }
            verify(item("zoneName").truncated, "the long name is shortened")
            compare(widths[1], widths[0], "the slider beside the long name")
            Harness.select("")
        }

        function test_theHeartTogglesBothWays() {
            playOwnZone(2, 0)
            const heart = shown("favorite")
            verify(!Harness.main.playerBar.favorite)
            click(heart)
            tryVerify(() => Harness.main.playerBar.favorite, patience)
            click(heart)
            tryVerify(() => !Harness.main.playerBar.favorite, patience)
        }
    }

    // The window's links, followed by clicks and keys only: each page that a click opens is the
    // one the toolbar then names, and Back takes the same way home.
    Case {
        name: "Links"

        SignalSpy {
            id: miniRequests
            target: Harness.main
            signalName: "miniPlayerRequested"
        }

        function serveAlbum(id, title, artistId, artistName) {
            serve("/api/albums/" + id, {
                album: album(id, { title: title,
                                   artist: { id: artistId || 7, name: artistName || "Artist" } }),
                tracks: [track(id * 10 + 1, { albumId: id, album: title })] })
            serve("/api/albums/" + id + "/similar", {}, "GET", 404)
            serve("/api/albums/" + id + "/credits", {}, "GET", 404)
        }
        function serveArtist(id, name, albums) {
            serve("/api/artists/" + id, {
                artist: { albumCount: albums.length, artwork: null, id: id, name: name,
                          sortName: null, trackCount: albums.length },
                albums: albums, appearsOn: [] })
            serve("/api/artists/" + id + "/about", {}, "GET", 404)
        }
        // The page on top of the detail column: the last shown route, else the root page.
        function topPage() {
            const routes = Steps.findAllIn(item("detail"), "routePage", [])
                .filter(route => route.visible)
            return routes.length > 0 ? routes[routes.length - 1] : item("rootPage")
        }
        function titleIs(text) {
            tryCompare(item("toolbarTitle"), "text", text, patience)
        }
        // Clicks the first shown item named `name` on the top page.
        function clickOnTop(name) {
            let found = null
            tryVerify(() => {
                found = Steps.allChildren(topPage())
                    .find(child => child.objectName === name && child.visible && child.width > 0)
                return found !== undefined
            }, patience, name + " is on the top page")
            waitForRendering(found)
            click(found)
        }
        function back(title, depth) {
            click("toolbarBack")
            titleIs(title)
            compare(Harness.main.depth, depth)
        }

        function test_genresToAGenreToAnAlbumAndBack() {
            serve("/api/genres", [{ albumCount: 1, id: 9, name: "Jazz", trackCount: 1 }])
            serve("/api/albums", page([album(11, { title: "Kind of Blue" })]))
            serveAlbum(11, "Kind of Blue")
            choose("Genres")
            titleIs("Genres")
            clickOnTop("genreName")
            titleIs("Jazz")
            clickOnTop("cardButton")
            titleIs("Kind of Blue")
            compare(Harness.main.depth, 2)
            back("Jazz", 1)
            back("Genres", 0)
        }

        function test_artistsToAnArtistToAnAlbumAndOnToItsArtist() {
            serve("/api/artists", { items: [{ albumCount: 1, artwork: null, id: 5, name: "Nina",
                                              sortName: null, trackCount: 1 }], total: 1 })
            serveArtist(5, "Nina", [album(21, { title: "Blue",
                                                artist: { id: 5, name: "Nina" } })])
            serveAlbum(21, "Blue", 5, "Nina")
            choose("Artists")
            titleIs("Artists")
            clickOnTop("artistName")
            titleIs("Nina")
            clickOnTop("cardButton")
            titleIs("Blue")
            // The album's artist link opens the artist above the album.
            clickOnTop("artistLink")
            titleIs("Nina")
            compare(Harness.main.depth, 3)
            compare(Harness.main.routeKind(2), "artist")
            back("Blue", 2)
        }

        function test_forYouToAnAlbum() {
            serve("/api/feed", { sections: [{ id: "a", kind: "albums", title: "Picks",
                                              reason: "Because", mixes: [],
                                              albums: [album(31, { title: "Feed Album" })] }],
                                 nextPage: null })
            serveAlbum(31, "Feed Album")
            choose("For You")
            titleIs("For You")
            clickOnTop("cardButton")
            titleIs("Feed Album")
            back("For You", 0)
        }

        function test_searchToAnAlbumAndToAnArtist() {
            serve("/api/search", {
                artists: [{ albumCount: 1, artwork: null, id: 41, name: "Found Artist",
                            sortName: null, trackCount: 1 }],
                albums: [album(42, { title: "Found Album" })], tracks: [] })
            serveAlbum(42, "Found Album")
            serveArtist(41, "Found Artist", [])
            click("searchField")
            keyClick(Qt.Key_F)
            keyClick(Qt.Key_O)
            titleIs("Search")
            clickOnTop("cardButton")
            titleIs("Found Album")
            back("Search", 0)
            clickOnTop("artistEntry")
            titleIs("Found Artist")
            back("Search", 0)
            click("clearSearch")
            tryVerify(() => Harness.main.search === "", patience)
        }

        // A credited artist of the catalogue on the album page: Tab reaches its link, Return
        // opens the artist's page; a click does the same.
        function test_aCreditedArtistIsReachedWithTabAndOpensWithReturn() {
            serveAlbum(53, "Nocturnes")
            serve("/api/albums/53/credits", {
                albumId: 53, fetchedAt: 1, releaseId: "r",
                releaseUrl: "https://musicbrainz.org/release/r",
                album: [{ role: "composer", names: [
                    { name: "Otto", artistId: null, detail: null, mbid: null, tracks: [] },
                    { name: "Nadia", artistId: 54, detail: null, mbid: null, tracks: [] }] }],
                tracks: [] })
            serveArtist(54, "Nadia", [])
            Harness.main.openAlbum(53)
            titleIs("Nocturnes")
            let link = null
            tryVerify(() => (link = Steps.allChildren(topPage()).find(
                child => child.objectName === "creditedArtist" && child.visible)) !== undefined,
                      patience, "the credited artist is shown")
            compare(link.text, "Nadia")
            for (let i = 0; i < 200 && !link.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(link.activeFocus, "Tab reaches the credited artist")
            keyClick(Qt.Key_Return)
            titleIs("Nadia")
            compare(Harness.main.routeKind(Harness.main.depth - 1), "artist")
            back("Nocturnes", 1)
        }

        // Names that a menu shortens to the same text, three playlists in "Add to Playlist" and
        // two servers in the source footer's menu: each entry under the pointer shows its whole
        // name in a tip.
        function test_namesShortenedAlikeInMenusShowWholeInATip() {
            const alike = "Songs for the Long Drive North Through the Mountains, Volume "
            const tip = ToolTip.toolTip
            const tipsShowWhole = (menu, names) => {
                openedMenu(menu)
                for (const name of names) {
                    let entry = null
                    tryVerify(() => {
                        for (let i = 0; i < menu.count; ++i)
                            if (String(menu.itemAt(i) ? menu.itemAt(i).text : "").endsWith(name))
                                entry = menu.itemAt(i)
                        return entry !== null
                    }, patience, "the menu has " + name)
                    waitForRendering(entry)
                    verify(entry.contentItem.truncated, name + " is shortened")
                    mouseMove(entry, entry.width / 2, entry.height / 2)
                    tryVerify(() => tip.visible && tip.text.endsWith(name), patience,
                              "the tip shows " + name + " whole")
                }
                menu.close()
                tryVerify(() => !tip.visible, patience)
            }
            // Entries follow the pointer as on a desktop (the off-screen platform says no).
            Qt.styleHints.useHoverEffects = true
            serve("/api/playlists", [1, 2, 3].map(i => ({ id: 90 + i, name: alike + i,
                                                          kind: "manual", trackCount: 0,
                                                          durationMs: 0, updatedAt: 1 })))
            serveAlbum(52, "Long Drive")
            Harness.main.openAlbum(52)
            titleIs("Long Drive")
            clickOnTop("more")
            let menu = null
            tryVerify(() => (menu = topPage().item.actionsMenu) !== null, patience)
            openedMenu(menu)
            let add = null
            for (let i = 0; i < menu.count; ++i)
                if (menu.itemAt(i) && menu.itemAt(i).subMenu)
                    add = menu.itemAt(i)
            compare(add.text, "Add to Playlist")
            click(add)
            tipsShowWhole(add.subMenu, [alike + "1", alike + "2", alike + "3"])
            menu.close()

            verify(Harness.discover([alike + "Den", alike + "Kitchen"], Harness.base))
            click(item("footerLabel", item("sourceFooter")))
            tipsShowWhole(item("sourceMenu"), [alike + "Den", alike + "Kitchen"])
            verify(Harness.discover([], Harness.base))
            Qt.styleHints.useHoverEffects = false
        }

        function test_theAlbumInformationButtonOpensTheSheet() {
            serve("/api/albums", page([album(51, { title: "Blue Train" })]))
            serveAlbum(51, "Blue Train")
            serve("/api/albums/51/match", { albumId: 51, candidates: [], fingerprinted: 0,
                                            recognized: 0, notes: [] })
            choose("Albums")
            clickOnTop("cardButton")
            titleIs("Blue Train")
            clickOnTop("more")
            let menu = null
            tryVerify(() => (menu = topPage().item.actionsMenu) !== null, patience)
            openedMenu(menu)
            const entry = []
            for (let i = 0; i < menu.count; ++i)
                if (menu.itemAt(i) && menu.itemAt(i).text === "Find Album Info\u2026")
                    entry.push(menu.itemAt(i))
            compare(entry.length, 1)
            click(entry[0])
            tryVerify(() => Harness.main.albumInfoSheet !== null, patience)
            shown("sheet")
            Harness.main.albumInfoSheet.close()
            tryVerify(() => Harness.main.albumInfoSheet === null, patience)
        }

        function test_aChipChosenInTheFocusPopoverShowsAboveTheTracks() {
            serve("/api/focus/facets", { bits: [], folders: [], genres: [{ count: 2, value: "Jazz" }],
                                         labels: [], sampleRates: [], years: [] })
            serve("/api/tracks", { items: [track(401)], total: 1 })
            choose("Tracks")
            titleIs("Tracks")
            click("toolbarFocus")
            const popover = item("focusPopover")
            tryVerify(() => popover.opened, patience)
            let chip = null
            tryVerify(() => {
                chip = Steps.allChildren(popover.contentItem)
                    .find(child => child.objectName === "facetChip" && child.text.startsWith("Jazz"))
                return chip !== undefined
            }, patience, "the popover offers Jazz")
            waitForRendering(chip)
            click(chip)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !popover.visible, patience)
            const chips = shown("focusChips")
            tryVerify(() => find("focusChip", chips) !== null, patience)
            compare(find("focusChip", chips).text, "Jazz")
        }

        function test_theMiniPlayerButtonAsksForTheMiniPlayer() {
            miniRequests.clear()
            click("toolbarMiniPlayer")
            compare(miniRequests.count, 1)
        }
    }

    Case {
        name: "MainWindow"

        TextMetrics { id: metrics }

        // The longest signal path there is: ReplayGain and the EQ, resampling to a device of
        // fewer bits, shared output over Bluetooth, and every reason a player gives.
        readonly property var longestPath: ({
            bitPerfect: false,
            nodes: [
                { kind: "source", title: "FLAC 24-bit / 96 kHz", detail: "Stereo \u00b7 Den",
                  lossless: true },
                { kind: "transport", title: "HTTP stream", detail: "Original audio, unchanged",
                  lossless: true },
                { kind: "decoder", title: "FLAC decoder",
                  detail: "libFLAC \u2192 24-bit integer", lossless: true },
                { kind: "processing", title: "ReplayGain", detail: "-6.2 dB", lossless: false },
                { kind: "processing", title: "EQ",
                  detail: "Low +3.0 \u00b7 Mid -2.0 \u00b7 High +1.5 dB \u00b7 64-bit, "
                          + "-3.0 dB headroom, dithered", lossless: false },
                { kind: "output", title: "ALSA output", detail: "48000 Hz \u00b7 S16_LE",
                  lossless: false },
                { kind: "device", title: "Headphones",
                  detail: "Bluetooth \u00b7 Shared \u00b7 System volume", lossless: false }
            ],
            reasons: [
                "ReplayGain changes the level",
                "EQ is on (changes the sound by design)",
                "Resampled to 48000 Hz with libsoxr VHQ (the device cannot run 96000 Hz)",
                "Device format is 16-bit, source is 24-bit",
                "32-bit sources pass through Float32",
                "Shared mode: the system can mix other sounds in",
                "Another app has exclusive access to the device",
                "Bluetooth re-encodes the audio (lossy)",
                "AirPlay sends 16-bit / 44.1 kHz lossless (ALAC)"
            ]
        })

        function openMainWindow() {
            const window = createTemporaryObject(mainWindowComponent, host)
            verify(window !== null)
            tryVerify(() => window.visible && window.width === window.minimumWidth
                      && window.height === window.minimumHeight, patience)
            waitForRendering(window.contentItem)
            return window
        }
        // The main window with hover effects on, as on a desktop (the off-screen platform has
        // them off; the controls read the setting when they are made).
        function openMainWindowWithHover() {
            Qt.styleHints.useHoverEffects = true
            const window = openMainWindow()
            Qt.styleHints.useHoverEffects = false
            return window
        }
        // The remote zone "den" plays a 24/96 track along the longest path.
        function playLongestPath() {
            sendZone(zone("den", { name: "Den", playerId: "endpoint-den", state: "playing",
                                   currentTrack: track(501), signalPath: longestPath }))
            Harness.select("den")
        }
        function windowRect(target) {
            const corner = target.mapToItem(null, 0, 0)
            return Qt.rect(corner.x, corner.y, target.width, target.height)
        }
        function texts(root, name) {
            return Steps.allChildren(root).filter(child => child.objectName === name)
        }

        function test_theLongestSignalPathOpensInsideTheSmallestWindow() {
            const window = openMainWindow()
            playLongestPath()
            const badge = shown("signalBadge", window.contentItem)
            const popover = badge.popover
            // A popover whose size follows its place never settles, and the window stops
            // answering: the test program ends then.
            Harness.watch(15, "the signal-path popover of the longest path")
            click(badge)
            tryVerify(() => popover.opened, patience)
            waitForRendering(window.contentItem)
            Harness.unwatch()

            const box = windowRect(popover.background)
            const under = windowRect(badge)
            verify(box.x >= 0 && box.x + box.width <= window.width, "inside the window across: "
                   + box.x + " + " + box.width + " in " + window.width)
            verify(box.y >= 0, "inside the window at the top: " + box.y)
            verify(box.y + box.height <= under.y, "above its badge: " + (box.y + box.height)
                   + " > " + under.y)
            verify(box.width >= 360, "as wide as the signal path, " + box.width)
            // The badge's text in the middle of its outline.
            const quality = item("quality", badge)
            const qualityBox = windowRect(quality)
            compare(quality.text, "24/96")
            verify(Math.abs(qualityBox.y + qualityBox.height / 2 - under.y - under.height / 2) < 1,
                   "the quality text is centred in its badge: " + qualityBox.y + " + "
                   + qualityBox.height + " in " + under.y + " + " + under.height)
            verify(qualityBox.x >= under.x && qualityBox.x + qualityBox.width <= under.x
                   + under.width, "the quality text is inside its badge")
            const source = texts(popover.contentItem, "title")
                .find(title => title.text === "FLAC 24-bit / 96 kHz")
            verify(source !== undefined)
            compare(source.lineCount, 1)
            const verdict = texts(popover.contentItem, "verdict")[0]
            compare(verdict.text, "Not bit-perfect")
            const verdictBox = windowRect(verdict)
            verify(verdictBox.x + verdictBox.width <= box.x + box.width,
                   "the verdict is whole: " + (verdictBox.x + verdictBox.width) + " > "
                   + (box.x + box.width))

            verify(Harness.screenshot(window, "window-signal-path-longest"))

            // What does not fit scrolls into view, down to the last reason.
            const scroll = item("signalPathScroll", popover.contentItem)
            verify(scroll.contentHeight > scroll.height, "the path is taller than the window")
            const reasons = texts(popover.contentItem, "reason")
            compare(reasons.length, longestPath.reasons.length)
            const last = reasons[reasons.length - 1]
            mouseWheel(scroll, scroll.width / 2, scroll.height / 2, 0, -120 * 20)
            tryVerify(() => scroll.contentY >= scroll.contentHeight - scroll.height - 1, patience)
            const lastBox = windowRect(last)
            verify(lastBox.y + lastBox.height <= box.y + box.height, "the last reason scrolled in")

            // The badge closes it, and opens it again; Escape closes it although the popover
            // never holds the focus.
            click(badge)
            tryVerify(() => !popover.visible, patience)
            verify(!Harness.main.playerBar.showSignalPath)
            click(badge)
            tryVerify(() => popover.opened, patience)
            verify(Harness.key(window, Qt.Key_Escape, Qt.NoModifier))
            tryVerify(() => !popover.visible, patience)
            verify(!Harness.main.playerBar.showSignalPath)
        }
        // The shown item named `name` in `window`.
        function shownIn(window, name) {
            let found = null
            tryVerify(() => {
                found = Steps.allChildren(window.contentItem)
                    .find(child => child.objectName === name && child.visible && child.width > 0)
                return found !== undefined
            }, patience, name + " is shown in the window")
            return found
        }
        // The contrast ratio of two colours, as the accessibility guidelines measure it.
        function contrast(a, b) {
            const luminance = c => {
                const linear = v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
                return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b)
            }
            const high = Math.max(luminance(a), luminance(b))
            const low = Math.min(luminance(a), luminance(b))
            return (high + 0.05) / (low + 0.05)
        }
        // The menu bar's title `text` of `window`.
        function menuTitle(window, text) {
            const bar = shownIn(window, "menuBar")
            for (let i = 0; i < bar.count; ++i) {
                const title = bar.itemAt(i)
                if (title && title.text === text)
                    return title
            }
            fail("no menu title " + text)
        }

        // At the smallest window the album's title breaks between its words, and its facts and
        // its buttons stay on the page: with the queue column, without it, and with the widest
        // sidebar beside it (the narrowest page, where the texts go below the cover).
        function test_theAlbumHeaderFitsTheSmallestWindow() {
            const tracks = []
            for (let i = 1; i <= 12; ++i)
                tracks.push(track(7700 + i, { albumId: 77, album: "Nocturne Lines",
                                              title: "Part " + i }))
            serve("/api/albums/77", {
                album: album(77, { title: "Nocturne Lines", artist: { id: 7, name: "Mira Vale" },
                                   label: "Northern Recordings International", year: 2023,
                                   trackCount: 12, durationMs: 3723000,
                                   maxBitsPerSample: 24, maxSampleRate: 96000 }),
                tracks: tracks })
            serve("/api/albums/77/similar", {}, "GET", 404)
            serve("/api/albums/77/credits", {}, "GET", 404)
            const window = openMainWindow()
            const view = Steps.allChildren(window.contentItem)
                .find(child => child.sidebarWidth !== undefined)
            verify(view !== undefined)
            Harness.main.openAlbum(77)
            const cases = [{ queue: true, sidebar: 220 }, { queue: false, sidebar: 220 },
                           { queue: true, sidebar: 10000 }]
            for (const layout of cases) {
                const what = JSON.stringify(layout)
                Harness.main.showQueue = layout.queue
                view.sidebarWidth = layout.sidebar
                const title = shownIn(window, "albumTitle")
                tryCompare(title, "text", "Nocturne Lines", patience)
                waitForRendering(window.contentItem)
                const page = windowRect(shownIn(window, "content"))
                verify(title.lineCount <= 2, what + ": " + title.lineCount + " lines")
                verify(!title.truncated, what + ": the title is whole")
                for (const word of title.text.split(" ")) {
                    metrics.font = title.font
                    metrics.text = word
                    verify(metrics.advanceWidth <= title.width, what + ": \"" + word
                           + "\" is " + metrics.advanceWidth + " wide on a line of "
                           + title.width)
                }
                const texts = windowRect(title.parent)
                const facts = shownIn(window, "facts")
                const factsBox = windowRect(facts)
                verify(factsBox.x + factsBox.width <= texts.x + texts.width + 0.5,
                       what + ": the facts end inside the header")
                verify(facts.contentWidth <= facts.width + 0.5 || facts.truncated,
                       what + ": the facts fit or are elided")
                for (const name of ["play", "shuffle", "more"]) {
                    const box = windowRect(shownIn(window, name))
                    verify(box.x >= page.x && box.x + box.width <= page.x + page.width,
                           what + ": " + name + " is whole across the page: " + box.x + " + "
                           + box.width + " in " + page.x + " + " + page.width)
                }
                if (layout.queue && layout.sidebar === 220)
                    verify(Harness.screenshot(window, "window-album-smallest"))
            }
            view.sidebarWidth = 220
            Harness.main.showQueue = false
        }

        // The Focus popover's last row, the year range, whole inside the popover once scrolled to
        // its end: with a few facets, and with as many as the popover shows.
        function test_theFocusPopoversYearRangeIsWhole() {
            const many = []
            for (let i = 1; i <= 30; ++i)
                many.push({ count: 31 - i, value: "Genre number " + i })
            const years = [{ count: 1, value: "1961" }, { count: 2, value: "2023" }]
            const window = openMainWindow()
            for (const genres of [[{ count: 2, value: "Jazz" }], many]) {
                serve("/api/focus/facets", {
                    bits: [{ count: 3, value: "16" }, { count: 4, value: "24" }],
                    folders: [{ count: 3, value: "A" }, { count: 4, value: "B" }],
                    genres: genres, labels: [{ count: 2, value: "Northern Records" }],
                    sampleRates: [{ count: 3, value: "44100" }, { count: 4, value: "96000" }],
                    years: years })
                click(shownIn(window, "toolbarFocus"))
                const range = shownIn(window, "yearRange")
                const from = shownIn(window, "yearFrom")
                // All the chips laid out: the genres, two rates, two depths, a label, two folders.
                tryVerify(() => Steps.allChildren(range.parent).filter(
                              child => child.objectName === "facetChip").length
                          === genres.length + 7, patience)
                waitForRendering(window.contentItem)
                let scroll = range.parent
                while (scroll.contentY === undefined)
                    scroll = scroll.parent
                scroll.contentY = Math.max(0, scroll.contentHeight - scroll.height)
                waitForRendering(window.contentItem)
                const box = windowRect(scroll)
                for (const part of [range, from]) {
                    const partBox = windowRect(part)
                    verify(partBox.y >= box.y && partBox.y + partBox.height <= box.y + box.height,
                           genres.length + " genres: " + part.objectName + " at " + partBox.y
                           + " + " + partBox.height + " in " + box.y + " + " + box.height)
                }
                if (genres.length > 1)
                    verify(Harness.screenshot(window, "window-focus-popover"))
                verify(Harness.key(window, Qt.Key_Escape, Qt.NoModifier))
                tryVerify(() => !Harness.main.showFocus, patience)
            }
        }

        // A zone's name comes from outside, as do the track's: however long, they are shortened
        // in the player bar of the smallest window, whose controls all stay whole inside it.
        function test_longNamesAreShortenedInThePlayerBarOfTheSmallestWindow() {
            const window = openMainWindow()
            const name = "The Listening Room at the Far End of the Upstairs Corridor, "
                         + "Second Door on the Left"
            sendZone(zone("long", { name: name, playerId: "endpoint-long", state: "playing",
                                    currentTrack: track(601, { title: name, artist: name,
                                                               album: name }) }))
            Harness.select("long")
            const label = shownIn(window, "zoneName")
            tryCompare(label, "text", name, patience)
            tryCompare(shownIn(window, "title"), "text", name, patience)
            waitForRendering(window.contentItem)
            verify(Harness.screenshot(window, "window-long-names"))
            // Left to right along the bar: each whole, after the one before, inside the window.
            let left = 0
            for (const part of ["title", "subtitle", "favorite", "total", "signalBadge",
                                "zoneIcon", "zoneName"]) {
                const shown = shownIn(window, part)
                const box = windowRect(shown)
                verify(box.x >= left - 0.5 && box.x + box.width <= window.width,
                       part + " is whole, after what comes before it: " + box.x + " + "
                       + box.width + " after " + left + " in " + window.width)
                left = part === "title" ? box.x : box.x + box.width
                if (["title", "subtitle", "zoneName"].includes(part))
                    verify(shown.truncated, part + " is shortened")
            }
            Harness.select("")
        }

        // The now-playing title of the queue panel takes up to two lines, in the window at its
        // default size and at its smallest, where the panel is short: one that needs two is shown
        // whole, a longer one is shortened at the end of its second line.
        function test_theNowPlayingTitleWrapsToTwoLines() {
            const titles = [
                { title: "Variations on a Theme for the Long Evening", shortened: false },
                { title: "The Listening Room at the Far End of the Upstairs Corridor, "
                         + "Second Door on the Left, Past the Stairs", shortened: true }]
            const showQueue = Harness.main.showQueue
            Harness.main.showQueue = true
            for (const window of [host.Window.window, openMainWindow()]) {
                for (const each of titles) {
                    sendZone(zone("wrap", { state: "playing", currentTrack: track(701, {
                                                title: each.title }) }))
                    Harness.select("wrap")
                    const title = shownIn(window, "headerTitle")
                    tryCompare(title, "text", each.title, patience)
                    waitForRendering(window.contentItem)
                    const where = each.title + " in a window of height " + window.height
                    verify(title.implicitWidth > title.width, where + " needs two lines")
                    compare(title.lineCount, 2, where)
                    compare(title.truncated, each.shortened, where)
                    verify(title.height >= title.contentHeight - 0.5, where + ": "
                           + title.height + " high for " + title.contentHeight)
                }
                verify(Harness.screenshot(window, "queue-panel-long-title-" + window.height))
            }
            Harness.select("")
            Harness.main.showQueue = showQueue
        }

        // The badge's tool tip goes when its popover opens: it would lie under the popover.
        function test_theBadgeTipGoesWhenItsPopoverOpens() {
            const window = openMainWindowWithHover()
            playLongestPath()
            const badge = shown("signalBadge", window.contentItem)
            mouseMove(badge, badge.width / 2, badge.height / 2)
            const tip = () => Steps.allChildren(window.contentItem)
                .find(child => child.text === "Signal Path" && child.visible
                      && child.parent && child.parent.toString().indexOf("PopupItem") >= 0)
            tryVerify(() => tip() !== undefined, patience, "the tip shows over the badge")
            click(badge)
            tryVerify(() => badge.popover.opened, patience)
            waitForRendering(window.contentItem)
            verify(tip() === undefined, "the tip is gone under the open popover")
            click(badge)
            tryVerify(() => !badge.popover.visible, patience)
        }

        // A menu of the menu bar closed with Escape leaves no title lit. The shortcuts of its
        // entries are readable: at least 4.5:1 against the menu, and against an entry's
        // highlight.
        function test_theMenuBarAfterAMenuAndTheShortcutColumn() {
            const window = openMainWindowWithHover()
            for (const name of ["Quillet", "Window"]) {
                const title = menuTitle(window, "&" + name)
                // The pointer rests on the title, as after a click.
                mouseMove(title, title.width / 2, title.height / 2)
                click(title)
                tryVerify(() => title.menu.opened, patience, name + " opens")
                verify(title.highlighted)
                verify(Harness.key(window, Qt.Key_Escape, Qt.NoModifier))
                tryVerify(() => !title.menu.visible, patience, name + " closes")
                tryVerify(() => !title.highlighted, patience, name + " is no longer lit")
            }

            const title = menuTitle(window, "&Quillet")
            click(title)
            const menu = openedMenu(title.menu)
            const keys = Steps.allChildren(menu.contentItem)
                .filter(child => child.objectName === "shortcutText" && child.visible
                        && child.text !== "" && child.parent.parent.enabled)
            verify(keys.length > 0)
            const menuColour = menu.background.color
            for (const key of keys)
                verify(contrast(key.color, menuColour) >= 4.5, "the shortcut " + key.text
                       + " on the menu: " + contrast(key.color, menuColour).toFixed(2) + ":1")
            // "Quit Quillet" highlighted, as the arrow keys or the pointer do.
            const key = keys[keys.length - 1]
            const entry = key.parent.parent
            for (let i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i) === entry)
                    menu.currentIndex = i
            }
            tryVerify(() => entry.highlighted, patience)
            const highlight = entry.background.color
            for (const text of [key, Steps.findChildIn(entry, "commandText")])
                verify(contrast(text.color, highlight) >= 4.5, text.objectName
                       + " on the highlight: " + contrast(text.color, highlight).toFixed(2) + ":1")
            verify(Harness.screenshot(window, "window-menu-highlighted"))
            verify(Harness.key(window, Qt.Key_Escape, Qt.NoModifier))
            tryVerify(() => !menu.visible, patience)
        }
    }

    Case {
        name: "QueuePanel"

        function test_theCurrentRowFollowsTheZoneThroughTrackChanges() {
            const mini = Harness.miniPlayer()
            const miniCurrent = () => {
                for (let i = 0; i < mini.queueRows.rowCount(); ++i) {
                    if (mini.queueRows.value(i, "current"))
                        return i
                }
                return -1
            }
            const tracks = playOwnZone(6, 0)
            tryVerify(() => queueRows().length === 6, patience)
            compare(currentRow(), 0)
            const version = Harness.queueVersion()
            sendZone(zone(Harness.ownId, { state: "playing", currentIndex: 1,
                                           currentTrack: tracks[1], queueLength: 6,
                                           queueVersion: version }))
            tryVerify(() => currentRow() === 1, patience)
            sendZone(zone(Harness.ownId, { state: "playing", currentIndex: 4,
                                           currentTrack: tracks[4], queueLength: 6,
                                           queueVersion: version }))
            tryVerify(() => currentRow() === 4, patience)
            verify(queueRows()[2].past)
            // The mini player's Up Next follows as well.
            tryVerify(() => miniCurrent() === 4, patience, "the mini player marks track 5")
        }
    }

    Case {
        name: "Toolbar"

        function test_theFocusButtonClosesItsPopoverOnASecondClick() {
            const button = click("toolbarFocus")
            const popover = item("focusPopover")
            tryVerify(() => popover.opened, patience)
            click(button)
            tryVerify(() => !popover.visible, patience)
            verify(!Harness.main.showFocus)
        }

        function test_escapeClosesTheFocusPopoverThatNeverHoldsTheFocus() {
            click("toolbarFocus")
            const popover = item("focusPopover")
            tryVerify(() => popover.opened, patience)
            verify(!popover.activeFocus)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !popover.visible, patience)
            verify(!Harness.main.showFocus)
        }

        function test_theSidebarAndQueueColumnsResizeWithinTheirBounds() {
            const sidebar = item("sidebar")
            const queue = item("queueSlot")
            compare(sidebar.width, 220)
            compare(queue.width, 300)
            const handle = shown("sidebarHandle")
            mouseDrag(handle, handle.width / 2, 200, 60, 0)
            tryVerify(() => sidebar.width > 260, patience, "the sidebar grew: " + sidebar.width)
            mouseDrag(handle, handle.width / 2, 200, -400, 0)
            tryCompare(sidebar, "width", 190, patience)
            const queueHandle = shown("queueHandle")
            mouseDrag(queueHandle, queueHandle.width / 2, 200, -300, 0)
            tryCompare(queue, "width", 400, patience)
            mouseDrag(queueHandle, queueHandle.width / 2, 200, 400, 0)
            tryCompare(queue, "width", 260, patience)
            mainView.sidebarWidth = 220
            mainView.queueWidth = 300
        }

        function test_goingBackFromAnAlbumMakesNoThrowAwayPage() {
            failOnWarning(/TypeError/)
            serve("/api/albums/31", { album: album(31), tracks: [track(311)] })
            Harness.main.openAlbum(31)
            shown("routePage")
            Harness.main.goBack()
            Harness.main.openGenre("Jazz")
            Harness.main.goBack()
            wait(50)
            compare(Harness.main.depth, 0)
        }
    }

    Case {
        name: "TracksPage"

        function test_aFocusShowsItsChipsAndTheSubtitleCountsTheTracks() {
            serve("/api/tracks", { items: [track(401), track(402)], total: 2 })
            choose("Tracks")
            tryCompare(item("toolbarTitle"), "text", "Tracks", patience)
            tryCompare(item("toolbarSubtitle"), "text", "2 tracks", patience)
            Harness.focusGenre("Jazz")
            const chips = shown("focusChips")
            tryVerify(() => find("focusChip", chips) !== null, patience)
            compare(find("focusChip", chips).text, "Jazz")
            Harness.focusGenre("")
            tryVerify(() => !chips.visible, patience)
        }

        function test_undoOfAnUneditedTrackShowsCannotUndo() {
            serve("/api/tracks", { items: [track(401), track(402)], total: 2 })
            serve("/api/tracks/401/tags/undo", { error: "no tag edit to undo" }, "POST", 409)
            choose("Tracks")
            let row = null
            tryVerify(() => (row = find("trackRow")) !== null, patience)
            mouseClick(row, 40, row.height / 2, Qt.RightButton)
            const menu = openedMenu(item("trackMenu"))
            click(Steps.menuEntry(menu, "undoTagEdit"))
            const alert = item("alert")
            tryVerify(() => alert.opened, patience)
            compare(item("alertMessage").text, "Cannot undo")
            verify(item("alertDetail").text.startsWith("Server error 409"), item("alertDetail").text)
            click("alertOK")
            tryVerify(() => !alert.visible, patience)
        }
    }

    Case {
        name: "Sidebar"

        function test_theNewPlaylistTipGoesWithTheClickAndStaysAwayAfterThePrompt() {
            const tip = ToolTip.toolTip
            const tipShown = () => tip.visible && tip.text === "New playlist"
            const button = shown("newPlaylistButton")
            // Over the button and away first: an earlier prompt may have left its hover behind.
            mouseMove(button)
            mouseMove(item("sidebar"), 20, 20)
            mouseMove(button)
            tryVerify(tipShown, patience, "the button's tip shows on hover")
            mouseClick(button)
            const dialog = item("newPlaylistDialog")
            tryVerify(() => dialog.opened, patience)
            verify(!tipShown(), "the tip went with the click")
            click("cancelButton")
            tryVerify(() => !dialog.visible, patience)
            // Longer than the tip's delay, with the pointer where it was.
            wait(1000)
            verify(!tipShown(), "the tip stays away after the prompt")
            // Once the pointer has left the button, the tip comes back on the next hover.
            mouseMove(button)
            mouseMove(item("sidebar"), 20, 20)
            mouseMove(button)
            tryVerify(tipShown, patience, "the tip shows on the next hover")
            mouseMove(item("sidebar"), 20, 20)
        }

        function test_theNewPlaylistPromptTakesTheKeysAndReturnCreates() {
            serve("/api/playlists", { id: 61, name: "Road & Rail", trackCount: 0 }, "POST", 201)
            click("newPlaylistButton")
            const field = shown("newPlaylistName")
            tryVerify(() => field.activeFocus, patience)
            keyClick(Qt.Key_R)
            keyClick(Qt.Key_O)
            compare(field.text, "ro")
            keyClick(Qt.Key_Return)
            tryVerify(() => Harness.requests("POST", "/api/playlists").length === 1, patience)
            tryVerify(() => !item("newPlaylistDialog").visible, patience)
        }
    }

    Case {
        name: "AlbumInfoSheet"

        function test_unreachableMusicBrainzShowsOneMessageAndNoReview() {
            serve("/api/albums/51/match", { albumId: 51, candidates: [], fingerprinted: 0,
                                            recognized: 0,
                                            notes: ["MusicBrainz is not reachable: timed out"] })
            Harness.openAlbumInfo(51, "Blue Train")
            const sheet = shown("sheet")
            tryVerify(() => Harness.main.albumInfoSheet.phase === "choosing", patience)
            verify(!item("notFound", sheet.contentItem).visible)
            const review = item("reviewButton", sheet.contentItem)
            verify(!review.enabled)
            verify(review.opacity < 0.5, "a disabled Review Changes is dimmed")
            Harness.main.albumInfoSheet.close()
        }
    }

    // No list, grid or row of the window draws an effect item for each of its entries (a shadow,
    // a mask, a blur or a layer per card or row): each costs an offscreen picture and passes of
    // its own, so that a page of many entries freezes the window as it opens. Every page is
    // visited with entries of every kind, the queue panel with a queue.
    Case {
        name: "Entries"

        function visit(title, names) {
            titleIs(title)
            const top = topPage()
            for (const name of names)
                tryVerify(() => Steps.allChildren(top).some(
                              child => child.objectName === name && child.visible),
                          patience, name + " on " + title)
            // The detail column's pages are made one per step of its stack.
            compare(Steps.effectsInEntries(view, ["routePage"]), [], title)
        }
        function titleIs(text) {
            tryCompare(item("toolbarTitle"), "text", text, patience)
        }
        function topPage() {
            const routes = Steps.findAllIn(item("detail"), "routePage", [])
                .filter(route => route.visible)
            return routes.length > 0 ? routes[routes.length - 1] : item("rootPage")
        }

        function test_noPageDrawsAnEffectForEachEntry() {
            const mix = (id, keys) => ({ id: id, title: "Mix " + id, subtitle: "S", artwork: keys,
                                         tracks: [track(901)] })
            const albums = [1, 2, 3, 4].map(id => album(20 + id, { artwork: "k" + id }))
            const tracks = [1, 2, 3].map(id => track(30 + id, { album: "Blue", discNo: 1,
                                                                 trackNo: id }))
            serve("/api/feed", { sections: [
                { id: "m", kind: "mixes", title: "Mixes", reason: "R", albums: [],
                  mixes: [mix("a", []), mix("b", ["k1"]), mix("c", ["k1", "k2", "k3", "k4"])] },
                { id: "a", kind: "albums", title: "Albums", reason: "R", mixes: [],
                  albums: albums }], nextPage: null })
            serve("/api/albums", page(albums))
            serve("/api/artists", { items: [{ albumCount: 4, artwork: "k1", id: 5, name: "Nina",
                                              sortName: null, trackCount: 3 }], total: 1 })
            serve("/api/genres", [{ albumCount: 4, id: 9, name: "Jazz", trackCount: 3 }])
            serve("/api/tracks", page(tracks))
            serve("/api/artists/5", { artist: { albumCount: 4, artwork: null, id: 5, name: "Nina",
                                                sortName: null, trackCount: 3 },
                                      albums: albums, appearsOn: tracks })
            serve("/api/artists/5/about", {}, "GET", 404)
            serve("/api/albums/21", { album: album(21, { title: "Blue" }), tracks: tracks })
            serve("/api/albums/21/similar", albums)
            serve("/api/albums/21/credits", {}, "GET", 404)
            serve("/api/search", { artists: [{ albumCount: 4, artwork: null, id: 5, name: "Nina",
                                               sortName: null, trackCount: 3 }],
                                   albums: albums, tracks: tracks })
            playOwnZone(3, 1)
            tryVerify(() => queueRows().length === 3, patience)

            choose("For You")
            visit("For You", ["cover", "cardButton"])
            choose("Albums")
            visit("Albums", ["cardButton"])
            choose("Artists")
            visit("Artists", ["artistName"])
            choose("Tracks")
            visit("Tracks", ["trackRow"])
            choose("Genres")
            visit("Genres", ["genreName"])
            Harness.main.openGenre("Jazz")
            visit("Jazz", ["cardButton"])
            Harness.main.openArtist(5)
            visit("Nina", ["cardButton", "listRow"])
            Harness.main.openAlbum(21)
            visit("Blue", ["listRow", "cardButton"])
            while (Harness.main.depth > 0)
                Harness.main.goBack()
            Harness.main.search = "ni"
            visit("Search", ["artistEntry", "cardButton", "listRow"])
        }
    }
}
