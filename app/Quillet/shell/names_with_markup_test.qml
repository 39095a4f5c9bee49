import QtQuick
import QtQuick.Controls
import QtTest
import Quillet
import QuilletUI
import AppWindowTest
import "../../QuilletUI/TestSteps.js" as Steps

// Every name and text that comes from outside (the server's records and error texts, the zones
// and servers of the network, the sound devices) holds markup here: bold, an ampersand and an
// <img> whose address is a listening socket of the test. Walked through the main window with its
// menus, submenus, dialogs, sheets and tool tips, the settings window and the mini player, the
// app stays up, shows each text as typed and never fetches the address.
Item {
    id: host
    width: 400
    height: 300

    Component {
        id: mainWindowComponent
        Main {
            model: Harness.app
            main: Harness.main
            settings: Harness.settings
        }
    }
    Component {
        id: miniWindowComponent
        MiniPlayerWindow {
            scenes: Harness.scenes
            signalPath: Harness.main.signalPath
        }
    }

    // The texts laid out as they would be drawn, to compare a label's width with.
    Text { id: plainReference; textFormat: Text.PlainText }

    WindowTestCase {
        id: walk
        name: "NamesWithMarkup"
        view: walk.mainWindow ? walk.mainWindow.contentItem : host
        harness: Harness

        property Window mainWindow: null
        // The windows whose texts are checked.
        property var windows: []
        property QtObject sink: null

        // The text from outside named `key`, with markup that would show if it were read.
        function marked(key) {
            return "<b>" + key + "</b> & Co <img src=\"http://127.0.0.1:" + walk.sink.port + "/"
                + key + "\">"
        }

        // ----- what a text item shows

        // Text items: anything with a text format (texts, labels, the labels of buttons and menu
        // entries, text edits) or an echo mode (text fields, always plain).
        function isText(item) {
            return item && typeof item.text === "string"
                && (item.textFormat !== undefined || item.echoMode !== undefined)
        }
        // The characters `item` draws: its text as typed when plain; a menu entry's or a
        // button's label reads "&" as the mark of a mnemonic ("&&" shows one "&"); a styled text
        // shows its text without its tags, with its entities read.
        function drawn(item) {
            if (item.echoMode !== undefined)
                return item.text
            if (item.mnemonicVisible !== undefined)
                return item.text.replace(/&(.)/g, "$1")
            if (item.textFormat === Text.PlainText)
                return item.text
            return item.text.replace(/<[^>]*>/g, "").replace(/&lt;/g, "<").replace(/&gt;/g, ">")
                .replace(/&quot;/g, "\"").replace(/&nbsp;/g, " ").replace(/&amp;/g, "&")
        }
        // The text items at and below `root`.
        function textsOf(root) {
            return [root].concat(Steps.allChildren(root)).filter(walk.isText)
        }
        function allTexts() {
            let found = []
            for (const window of walk.windows)
                found = found.concat(walk.textsOf(window.contentItem))
            return found
        }

        // Every text item of the open windows that holds a text from outside shows it as
        // typed: plain, or a styled text whose markup is only its own (the text from outside
        // escaped in it); `where` names the step.
        function verifyNothingReadAsMarkup(where) {
            const address = "127.0.0.1:" + walk.sink.port
            for (const item of walk.allTexts()) {
                if (item.text.indexOf(address) < 0 && walk.drawn(item).indexOf(address) < 0)
                    continue
                const shown = walk.drawn(item)
                const what = where + ": " + item + " \"" + item.text + "\""
                if (item.echoMode === undefined && item.textFormat !== Text.PlainText) {
                    verify(item.textFormat === Text.StyledText && item.text.indexOf("<img") < 0
                           && item.text.indexOf("<b>") < 0, what + " is read as markup")
                } else if (item.textFormat === Text.PlainText && item.lineCount === 1) {
                    // Laid out as the characters it draws, as wide as they are in a plain text.
                    plainReference.font = item.font
                    plainReference.text = shown
                    fuzzyCompare(item.implicitWidth - item.leftPadding - item.rightPadding,
                                 plainReference.implicitWidth, 1, what)
                }
            }
        }
        // Waits until each text from outside named in `keys` is shown as typed by a visible
        // item (below `root` when given), checks that nothing is read as markup and that
        // nothing was fetched.
        function showsAsTyped(keys, where, root) {
            for (const key of keys) {
                const text = walk.marked(key)
                tryVerify(() => (root ? walk.textsOf(root) : walk.allTexts()).some(
                              item => item.visible && walk.drawn(item).indexOf(text) >= 0),
                          patience, where + " shows " + key + " as typed")
            }
            walk.verifyNothingReadAsMarkup(where)
            compare(walk.sink.requests.length + walk.sink.connections, 0,
                    where + ": fetched " + walk.sink.requests.join(", "))
        }

        // ----- steps

        // The entry of `menu` whose text holds `part`.
        function entryOf(menu, part) {
            let entry = null
            tryVerify(() => {
                for (let i = 0; i < menu.count; ++i) {
                    const candidate = menu.itemAt(i)
                    if (candidate && candidate.text !== undefined
                            && candidate.text.indexOf(part) >= 0)
                        entry = candidate
                }
                return entry !== null
            }, patience, "the menu has " + part)
            return entry
        }
        function closeMenu(menu) {
            menu.close()
            tryVerify(() => !menu.visible, patience)
        }
        // Chooses the sidebar entry titled `title`, as a click on it does.
        function choose(title) {
            const list = shown("sidebarList")
            let row = null
            tryVerify(() => {
                row = Steps.allChildren(list).find(child => child.objectName === "sidebarRow"
                                                   && child.title === title) || null
                return row !== null
            }, patience, "the sidebar has " + title)
            click(row)
        }
        // The page on top of the detail column.
        function topPage() {
            const routes = Steps.findAllIn(item("detail"), "routePage", [])
                .filter(route => route.visible)
            return routes.length > 0 ? routes[routes.length - 1] : item("rootPage")
        }
        // The first shown item named `name` on the top page (below `root` when given).
        function onTop(name, root) {
            let found = null
            tryVerify(() => {
                found = Steps.allChildren(root || topPage()).find(
                    child => child.objectName === name && child.visible && child.width > 0)
                return found !== undefined
            }, patience, name + " is on the top page")
            return found
        }
        function rightClick(target) {
            // Low in the row: a track list's row may start with a disc's heading.
            mouseClick(target, Math.min(40, target.width / 2), target.height - 8, Qt.RightButton)
        }
        function titleIs(text) {
            tryCompare(item("toolbarTitle"), "text", text, patience)
        }
        function back() {
            click("toolbarBack")
        }
        // Opens the "Add to Playlist" submenu of `menu` and waits for its playlists.
        function openAddToPlaylist(menu) {
            const entry = entryOf(menu, "Add to Playlist")
            const submenu = entry.subMenu
            click(entry)
            tryVerify(() => submenu.opened, patience, "the submenu opens")
            openedMenu(submenu)
            showsAsTyped(["Playlist"], "Add to Playlist", submenu.contentItem)
            return submenu
        }

        // The item of `popup` that holds its background, header, content and footer.
        function whole(popup) {
            return popup.background.parent
        }
        // The sheet that the main window's loader `name` shows, once open.
        function sheetOf(name) {
            const loader = item(name)
            tryVerify(() => loader.item !== null && loader.item.opened, patience, name + " opens")
            return loader.item
        }

        // ----- the server's records

        function trackOf(id, fields) {
            return track(id, Object.assign({
                title: marked("Track"), artist: marked("Artist"),
                artists: [{ id: 5, name: marked("Artist") }], album: marked("Album"),
                albumId: 11, albumArtist: marked("AlbumArtist"), composer: marked("Composer"),
                genres: [marked("Genre")], folder: "/music/" + marked("Folder"), trackNo: 1,
                discNo: 1, year: 1999
            }, fields || {}))
        }
        function albumOf(id, key) {
            return album(id, { title: marked(key), artist: { id: 5, name: marked("AlbumArtist") },
                               label: marked("Label"), year: 1999 })
        }
        function artistOf(id) {
            return { albumCount: 1, artwork: null, id: id, name: marked("AlbumArtist"),
                     sortName: null, trackCount: 1 }
        }
        function playlistOf(id) {
            return { id: id, name: marked("Playlist"), kind: "manual", trackCount: 1,
                     durationMs: 185000, updatedAt: 1 }
        }
        function creditName(key, artistId) {
            return { name: marked(key), artistId: artistId === undefined ? null : artistId,
                     detail: marked("CreditDetail"), mbid: null, tracks: ["1"] }
        }
        function serveLibrary() {
            const tracks = [trackOf(111), trackOf(112, { title: marked("Track"), trackNo: 2 })]
            serve("/api/playlists", [playlistOf(61)])
            serve("/api/playlists/61", { playlist: playlistOf(61), tracks: tracks })
            serve("/api/albums", page([albumOf(11, "Album")]))
            serve("/api/albums/11", { album: albumOf(11, "Album"), tracks: tracks })
            serve("/api/albums/11/similar", [albumOf(12, "SimilarAlbum")])
            serve("/api/albums/11/credits", {
                albumId: 11, fetchedAt: 1, releaseId: "r", releaseUrl: "https://musicbrainz.org/release/r",
                album: [{ role: marked("Role"), names: [creditName("Credit"),
                                                        creditName("CreditedArtist", 5)] }],
                tracks: [{ position: "1", title: marked("CreditTrack"), trackId: 111,
                           credits: [{ role: marked("TrackRole"),
                                       names: [creditName("TrackCredit")] }] }] })
            serve("/api/albums/12", { album: albumOf(12, "SimilarAlbum"),
                                      tracks: [trackOf(121, { albumId: 12 })] })
            serve("/api/albums/12/similar", [])
            serve("/api/albums/12/credits", { error: marked("CreditsError") }, "GET", 500)
            serve("/api/artists", { items: [artistOf(5)], total: 1 })
            serve("/api/artists/5", {
                artist: artistOf(5), albums: [albumOf(11, "Album")],
                appearsOn: [trackOf(121, { title: marked("AppearsOn"), albumId: 12,
                                           album: marked("SimilarAlbum") })] })
            serve("/api/artists/5/about", {
                artistId: 5, mbid: null, kind: marked("Kind"), country: marked("Country"),
                begin: "1950", end: null, disambiguation: marked("Disambiguation"),
                bio: marked("Bio"), bioLang: "en", bioSource: "https://en.wikipedia.org/wiki/X",
                note: null, fetchedAt: 1,
                links: [{ kind: marked("LinkKind"), url: "https://example.org/" }] })
            serve("/api/genres", [{ albumCount: 1, id: 9, name: marked("Genre"), trackCount: 2 }])
            serve("/api/tracks", { items: tracks, total: 2 })
            serve("/api/focus/facets", {
                bits: [], sampleRates: [], years: [],
                genres: [{ count: 2, value: marked("Genre") }],
                labels: [{ count: 2, value: marked("Label") }],
                folders: [{ count: 1, value: marked("Folder") }, { count: 1, value: "" }] })
            serve("/api/search", { artists: [artistOf(5)], albums: [albumOf(11, "Album")],
                                   tracks: tracks })
            serve("/api/feed", {
                nextPage: null,
                sections: [
                    { id: "m", kind: "mixes", title: marked("MixSection"),
                      reason: marked("MixReason"), albums: [],
                      mixes: [{ id: "x", title: marked("Mix"), subtitle: marked("MixSubtitle"),
                                artwork: [], tracks: tracks }] },
                    { id: "a", kind: "albums", title: marked("Section"), reason: marked("Reason"),
                      mixes: [], albums: [albumOf(11, "Album")] }] })
            serve("/api/tracks/111/tags/undo", { error: marked("UndoError") }, "POST", 409)
            serve("/api/albums/11/match", {
                albumId: 11, fingerprinted: 2, recognized: 1, notes: [marked("MatchNote")],
                candidates: [{ id: "r1", title: marked("Release"), artist: marked("ReleaseArtist"),
                               label: marked("ReleaseLabel"), country: marked("ReleaseCountry"),
                               date: "1999", catalogNumber: marked("CatalogNumber"),
                               coverUrl: null, trackCount: 2, discCount: 1, score: 0.9,
                               recognizedTracks: 1, source: "search",
                               url: "https://musicbrainz.org/release/r1" }] })
            serve("/api/albums/11/enrich", { dryRun: true, results: [
                { trackId: 111, title: marked("Track"), status: "changed", message: null,
                  changes: [{ field: "album", old: marked("EnrichOld"), "new": marked("EnrichNew") }] },
                { trackId: 112, title: marked("Track"), status: "error",
                  message: marked("EnrichMessage"), changes: [] }] }, "POST")
            return tracks
        }

        function test_everyTextFromOutsideIsShownAsTypedAndFetchesNothing() {
            walk.sink = Harness.listener()
            // Controls follow the pointer as on a desktop (the off-screen platform says no).
            Qt.styleHints.useHoverEffects = true
            const tracks = serveLibrary()
            walk.mainWindow = createTemporaryObject(mainWindowComponent, host)
            walk.windows = [walk.mainWindow]
            waitForRendering(walk.mainWindow.contentItem)

            // The sidebar's playlists, the albums and an album's page.
            showsAsTyped(["Playlist"], "the sidebar")
            choose("Albums")
            showsAsTyped(["Album", "AlbumArtist"], "the albums")
            click(onTop("cardButton"))
            showsAsTyped(["Album", "AlbumArtist", "Track", "Artist", "Label", "Credit",
                          "CreditedArtist", "CreditDetail", "SimilarAlbum"], "the album page",
                         topPage())
            mouseClick(onTop("disclosure"))
            showsAsTyped(["CreditTrack", "TrackCredit"], "the credits by track", topPage())

            // The album's menu and its "Add to Playlist".
            click(onTop("more"))
            let menu = null
            tryVerify(() => (menu = topPage().item.actionsMenu) !== null, patience)
            openedMenu(menu)
            closeMenu(openAddToPlaylist(menu))
            closeMenu(menu)

            // A track's menu, its "Add to Playlist", the tag editor and a failed undo.
            rightClick(onTop("trackRow"))
            menu = openedMenu(onTop("tracks").menu)
            closeMenu(openAddToPlaylist(menu))
            click(Steps.menuEntry(menu, "editTags"))
            const sheet = sheetOf("tagSheet")
            showsAsTyped(["Track", "Artist", "Album", "AlbumArtist", "Composer", "Genre", "Label"],
                         "the tag editor", sheet.contentItem)
            serve("/api/tags/edit", { dryRun: true, results: [
                { trackId: 111, title: marked("Track"), status: "changed", message: null,
                  changes: [{ field: "album", old: marked("TagOld"), "new": marked("TagNew") }] },
                { trackId: 111, title: marked("Track"), status: "error",
                  message: marked("TagMessage"), changes: [] }] }, "POST")
            const year = item("field_year", sheet.contentItem)
            year.forceActiveFocus()
            year.selectAll()
            verify(Harness.key(walk.mainWindow, Qt.Key_2, Qt.NoModifier))
            click(item("reviewButton", sheet.contentItem))
            showsAsTyped(["Track", "TagOld", "TagNew", "TagMessage"], "the tag editor's review",
                         sheet.contentItem)
            serve("/api/tags/edit", { error: marked("TagError") }, "POST", 422)
            click(item("writeButton", sheet.contentItem))
            showsAsTyped(["TagError"], "the tag editor's failure", sheet.contentItem)
            click(item("cancelButton", sheet.contentItem))
            tryVerify(() => Harness.main.tagSheet === null, patience)

            rightClick(onTop("trackRow"))
            menu = openedMenu(onTop("tracks").menu)
            click(Steps.menuEntry(menu, "undoTagEdit"))
            const alert = item("alert")
            tryVerify(() => alert.opened, patience)
            showsAsTyped(["UndoError"], "the alert of a failed undo", alert.contentItem)
            click("alertOK")
            tryVerify(() => !alert.visible, patience)

            // The album information sheet: the releases, the notes and the review.
            click(onTop("more"))
            menu = openedMenu(topPage().item.actionsMenu)
            click(entryOf(menu, "Find Album Info"))
            const infoSheet = sheetOf("albumInfoSheet")
            tryVerify(() => Harness.main.albumInfoSheet.phase === "choosing", patience)
            showsAsTyped(["Release", "ReleaseArtist", "ReleaseLabel", "ReleaseCountry",
                          "CatalogNumber", "MatchNote"], "the album information",
                         infoSheet.contentItem)
            click(item("reviewButton", infoSheet.contentItem))
            tryVerify(() => Harness.main.albumInfoSheet.phase === "reviewing", patience)
            showsAsTyped(["Track", "EnrichOld", "EnrichNew", "EnrichMessage"],
                         "the album information's review", infoSheet.contentItem)
            Harness.main.albumInfoSheet.close()
            tryVerify(() => Harness.main.albumInfoSheet === null, patience)

            // The artist with the server's biography and facts; a similar album whose credits
            // fail with the server's error text.
            click(onTop("artistLink"))
            titleIs(marked("AlbumArtist"))
            // Link kinds, like the credits' roles, are shown with capitals.
            showsAsTyped(["AlbumArtist", "Bio", "Kind", "Country", "Disambiguation", "Album",
                          "SimilarAlbum"], "the artist page", topPage())
            back()
            titleIs(marked("Album"))
            // Scrolled down to the similar albums, as the wheel does.
            const content = onTop("content").contentItem
            content.contentY = content.contentHeight - content.height
            click(onTop("cardButton", onTop("similar")))
            titleIs(marked("SimilarAlbum"))
            showsAsTyped(["SimilarAlbum", "CreditsError"], "the credits' failure", topPage())
            back()
            back()

            // The artists, the genres and a genre, the tracks with the Focus and its chips, the
            // search results and For You.
            choose("Artists")
            showsAsTyped(["AlbumArtist"], "the artists", topPage())
            choose("Genres")
            showsAsTyped(["Genre"], "the genres", topPage())
            click(onTop("genreName"))
            titleIs(marked("Genre"))
            showsAsTyped(["Album"], "a genre", topPage())
            back()
            choose("Tracks")
            showsAsTyped(["Track", "Artist", "Album"], "the tracks", topPage())
            click("toolbarFocus")
            const focus = item("focusPopover")
            tryVerify(() => focus.opened, patience)
            showsAsTyped(["Genre", "Label", "Folder"], "the Focus", focus.contentItem)
            const facetChip = key => Steps.allChildren(focus.contentItem).find(
                child => child.objectName === "facetChip" && child.text.indexOf(marked(key)) >= 0)
            for (const key of ["Genre", "Label", "Folder"]) {
                // The facets load again after each choice.
                tryVerify(() => Harness.main.focusEditor.loaded && facetChip(key) !== undefined,
                          patience, "the Focus offers " + key)
                // Placed by their flow once drawn.
                waitForRendering(focus.contentItem)
                click(facetChip(key))
                tryVerify(() => facetChip(key) !== undefined && facetChip(key).selected, patience,
                          key + " is chosen")
            }
            verify(Harness.key(walk.mainWindow, Qt.Key_Escape, Qt.NoModifier))
            tryVerify(() => !focus.visible, patience)
            showsAsTyped(["Genre", "Label", "Folder"], "the focus chips", shown("focusChips"))
            click("clearFocus")
            click("searchField")
            verify(Harness.key(walk.mainWindow, Qt.Key_X, Qt.NoModifier))
            titleIs("Search")
            showsAsTyped(["AlbumArtist", "Album", "Track", "Artist"], "the search results",
                         topPage())
            click("clearSearch")
            choose("For You")
            showsAsTyped(["MixSection", "MixReason", "Mix", "MixSubtitle", "Section", "Reason",
                          "Album"], "For You", topPage())

            // The playlist's page with its rename and delete prompts.
            choose(marked("Playlist"))
            showsAsTyped(["Playlist", "Track"], "the playlist", topPage())
            click(onTop("playlistMenuButton"))
            menu = openedMenu(item("playlistMenu"))
            click(Steps.menuEntry(menu, "renameItem"))
            const rename = item("renameDialog")
            tryVerify(() => rename.opened, patience)
            showsAsTyped(["Playlist"], "the rename prompt", whole(rename))
            click(item("renameCancelButton", whole(rename)))
            tryVerify(() => !rename.visible, patience)
            click(onTop("playlistMenuButton"))
            menu = openedMenu(item("playlistMenu"))
            click(Steps.menuEntry(menu, "deleteItem"))
            const prompt = item("deleteDialog")
            tryVerify(() => prompt.opened, patience)
            showsAsTyped(["Playlist"], "the delete prompt", whole(prompt))
            prompt.close()
            tryVerify(() => !prompt.visible, patience)

            // A zone of the network playing: the player bar, the zone picker, the queue, the
            // signal path the zone's player reports, and the mini player.
            Harness.setQueue(JSON.stringify({
                zoneId: "den", version: 0, currentIndex: 0,
                items: tracks.map((t, i) => ({ position: i, auto: false, track: t })) }))
            sendZone(zone("den", {
                name: marked("Zone"), playerId: "endpoint-den", state: "playing",
                currentIndex: 0, currentTrack: tracks[0], queueLength: 2, queueVersion: 1,
                signalPath: { bitPerfect: false,
                              nodes: [{ kind: "source", title: marked("Stage"),
                                        detail: marked("StageDetail"), lossless: true }],
                              reasons: [marked("PathReason")] } }))
            Harness.select("den")
            Harness.main.showQueue = true
            showsAsTyped(["Zone", "Track", "Artist"], "the player bar", item("playerBarSlot"))
            showsAsTyped(["Track", "Artist", "Album"], "the queue", item("queueSlot"))
            const picker = click("zonePicker")
            openedMenu(picker.menu)
            showsAsTyped(["Zone"], "the zone picker", picker.menu.contentItem)
            closeMenu(picker.menu)
            const badge = click("signalBadge")
            tryVerify(() => badge.popover.opened, patience)
            showsAsTyped(["Stage", "StageDetail", "PathReason"], "the signal path",
                         whole(badge.popover))
            click(badge)
            tryVerify(() => !badge.popover.visible, patience)

            const mini = createTemporaryObject(miniWindowComponent, host,
                                               { player: Harness.miniPlayer() })
            walk.windows = [walk.mainWindow, mini]
            showsAsTyped(["Track", "Artist", "Album"], "the mini player", mini.contentItem)
            mini.close()
            walk.windows = [walk.mainWindow]

            // This computer's outputs: the output menu and its tool tip.
            Harness.plugDevice(marked("Device"))
            Harness.select("")
            const output = click("outputMenu")
            openedMenu(output.menu)
            showsAsTyped(["Device"], "the output menu", output.menu.contentItem)
            click(entryOf(output.menu, marked("Device").replace(/&/g, "&&")))
            tryVerify(() => entryOf(output.menu, marked("Device").replace(/&/g, "&&")).text
                      .startsWith(PlayerGlyphs.glyph("checkmark")), patience, "the device is chosen")
            closeMenu(output.menu)
            mouseMove(output)
            tryVerify(() => ToolTip.toolTip.visible, patience, "the output's tool tip shows")
            showsAsTyped(["Device"], "the output's tool tip", ToolTip.toolTip.contentItem)
            mouseMove(item("toolbar"), 5, 5)

            // A server found on the network: the source footer's menu, the settings window's
            // sources and outputs; then chosen, and gone from the network.
            verify(Harness.discover([marked("Server")], Harness.base))
            const footer = item("sourceFooter")
            click(item("footerLabel", footer))
            const sources = openedMenu(item("sourceMenu"))
            showsAsTyped(["Server"], "the source footer's menu", sources.contentItem)
            click(Steps.menuEntry(sources, "librarySettings"))
            const settings = walk.mainWindow.settingsWindow
            tryVerify(() => settings.visible, patience)
            walk.windows = [walk.mainWindow, settings]
            const sourcePicker = shown("sourcePicker", settings.contentItem)
            sourcePicker.popup.open()
            tryVerify(() => sourcePicker.popup.opened, patience)
            showsAsTyped(["Server"], "the settings' Play from", sourcePicker.popup.contentItem)
            sourcePicker.popup.close()
            click(shown("tabAudio", settings.contentItem))
            const devicePicker = shown("devicePicker", settings.contentItem)
            devicePicker.popup.open()
            tryVerify(() => devicePicker.popup.opened, patience)
            showsAsTyped(["Device"], "the settings' devices", devicePicker.popup.contentItem)
            devicePicker.popup.close()
            click(shown("tabLibrary", settings.contentItem))

            click(item("footerLabel", footer))
            openedMenu(item("sourceMenu"))
            click(entryOf(item("sourceMenu"), marked("Server").replace(/&/g, "&&")))
            tryVerify(() => Harness.app.status === AppModel.Connected, patience)
            showsAsTyped(["Server"], "the source footer", footer)
            verify(Harness.discover([], Harness.base))
            sourcePicker.popup.open()
            tryVerify(() => sourcePicker.popup.opened, patience)
            showsAsTyped(["Server"], "the settings' Play from, the server gone from the network",
                         sourcePicker.popup.contentItem)
            sourcePicker.popup.close()
            settings.close()
            walk.windows = [walk.mainWindow]

            // The server answers with an error: the window's failure.
            serve("/api/info", { error: marked("InfoError") }, "GET", 500)
            Harness.main.retry()
            verify(Harness.finishConnecting())
            showsAsTyped(["InfoError"], "the connection's failure", item("notConnected"))

            // The same address in rich text is fetched: the listener sees it.
            const fetching = Qt.createQmlObject("import QtQuick; Text { textFormat: Text.RichText }",
                                                host)
            fetching.text = "<img src=\"http://127.0.0.1:" + walk.sink.port + "/control\">"
            tryVerify(() => walk.sink.requests.length === 1, patience)
            compare(walk.sink.requests[0], "GET /control HTTP/1.1")
            compare(walk.sink.connections, 1)
            fetching.destroy()
        }
    }
}
