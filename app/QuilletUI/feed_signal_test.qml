import QtQuick
import QtTest
import QuilletUI
import "TestSteps.js" as Steps

// The feed's cards and the signal-path card drawn off screen: the mosaic cases, the card's
// clicks and menu, and the signal path's verdict, stages, connectors and reasons.
Item {
    id: host
    width: 600
    height: 800

    readonly property string red: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg=="
    readonly property string blue: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGNgYPiPhIjiAACOsw/xs6MvMwAAAABJRU5ErkJggg=="
    // 100 by 100: large enough to carry a tile's rounded corners.
    readonly property string bigRed: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAGQAAABkCAIAAAD/gAIDAAAAkElEQVR42u3QMQ0AAAjAsPk3DRb4eJpUQZviSIEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFnvFp4t6yugc3LNAAAAAElFTkSuQmCC"
    readonly property string bigBlue: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAGQAAABkCAIAAAD/gAIDAAAAkElEQVR42u3QMQ0AAAjAsPk3DRb4eJpUQavhTIEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFnPFse76yukbN6SAAAAAElFTkSuQmCC"

    Component {
        id: mixCard
        MixCard {
            width: 190
            title: "Daily Mix"
            subtitle: "Starloom and more"
            trackCount: 3
            artworkUrls: []
        }
    }
    Component {
        id: feedHeader
        FeedHeader {
            width: 300
            title: "Because you played Starloom"
            reason: "You played three of their albums this week"
        }
    }
    Component {
        id: signalPathCard
        SignalPathCard { width: 360 }
    }
    Component {
        id: spy
        SignalSpy {}
    }

    // The items under `root` that draw through an effect: a shader effect, an offscreen copy of
    // an item, or a layer.
    function effectsIn(root) {
        const found = []
        for (const item of Steps.allChildren(root))
            if (item instanceof ShaderEffect || item instanceof ShaderEffectSource
                    || (item.layer && item.layer.enabled))
                found.push(String(item))
        return found
    }

    TestCase {
        name: "MixCard"
        when: windowShown

        function test_mosaic_data() {
            return [
                { tag: "no artwork", urls: [], kind: "gradient" },
                { tag: "three keys", urls: [host.red, host.blue, host.blue], kind: "single" },
                { tag: "four keys", urls: [host.red, host.blue, host.blue, host.red],
                  kind: "grid" },
            ]
        }
        function test_mosaic(data) {
            const card = createTemporaryObject(mixCard, host, { artworkUrls: data.urls })
            const tile = findChild(card, "gradientTile")
            const single = findChild(card, "singlePicture")
            const grid = findChild(card, "mosaicGrid")
            compare(card.mosaicKind, data.kind)
            compare(tile.opacity, 0.4)
            if (data.kind === "single") {
                compare(String(single.url), data.urls[0])
                compare(single.cornerRadius, 12)
                compare(single.corners, ArtworkImages.AllCorners)
            }
            if (data.kind === "grid") {
                const pictures = []
                for (let i = 0; i < grid.children.length; ++i)
                    if (grid.children[i] instanceof ArtworkView)
                        pictures.push(grid.children[i])
                compare(pictures.length, 4)
                // Each picture rounds its corner on the mosaic's edge only.
                const corners = [ArtworkImages.TopLeft, ArtworkImages.TopRight,
                                 ArtworkImages.BottomLeft, ArtworkImages.BottomRight]
                for (let i = 0; i < 4; ++i) {
                    compare(String(pictures[i].url), data.urls[i])
                    compare(pictures[i].width, 95)
                    compare(pictures[i].height, 95)
                    compare(pictures[i].corners, corners[i])
                }
                compare(pictures[1].x, 95)
                compare(pictures[2].y, 95)
            }
        }

        // The cover is drawn as the mosaic clipped to its rounded square, with its shadow and the
        // gold badge, but without an effect item or an offscreen layer: a row of cards draws
        // them as plain pictures and rectangles.
        function test_drawn_without_effects_data() {
            return [
                { tag: "no artwork", urls: [] },
                { tag: "three keys", urls: [host.bigRed, host.bigBlue, host.bigBlue] },
                { tag: "four keys", urls: [host.bigRed, host.bigBlue, host.bigBlue, host.bigRed] },
            ]
        }
        function test_drawn_without_effects(data) {
            const card = createTemporaryObject(mixCard, host, { artworkUrls: data.urls })
            compare(host.effectsIn(card), [])
            const cover = findChild(card, "cover")
            const tile = findChild(card, "gradientTile")
            tryVerify(() => data.urls.length > 0 || tile.status === Image.Ready, 30000)
            for (const view of Steps.findAllIn(cover, "picture", []))
                if (view.visible && String(view.source) !== "")
                    tryCompare(view, "opacity", 1, 30000)
            const image = grabImage(cover)
            const at = (x, y) => { const p = image.pixel(x, y); return [p.r, p.g, p.b] }
            const isRed = ([r, g, b]) => r > 0.9 && g < 0.1 && b < 0.1
            const isBlue = ([r, g, b]) => b > 0.9 && r < 0.1 && g < 0.1
            // The badge: a gold circle, its square's corners left out.
            const badge = findChild(card, "playBadge").mapToItem(cover, 0, 0)
            const [r, g, b] = at(badge.x + 17, badge.y + 3)
            verify(r > 0.6 && r > g && g > b, "gold at the badge's top: " + [r, g, b])
            verify(at(badge.x + 1, badge.y + 1)[2] < 0.3 || at(badge.x + 1, badge.y + 1)[0] < 0.6,
                   "not gold at the badge's corner: " + at(badge.x + 1, badge.y + 1))
            if (data.urls.length === 0) {
                const middle = at(95, 60)
                verify(middle[0] > middle[2] + 0.1, "the gold tile: " + middle)
                return
            }
            if (data.urls.length === 3) {
                verify(isRed(at(95, 60)), "the first picture fills the cover: " + at(95, 60))
                verify(isRed(at(95, 0)) && isRed(at(0, 60)), "to its edges")
                verify(!isRed(at(1, 1)), "its corner is cut round: " + at(1, 1))
                return
            }
            // Four pictures meet in the middle without a gap; the mosaic's corners are round.
            verify(isRed(at(40, 40)) && isBlue(at(150, 40)), at(40, 40) + " | " + at(150, 40))
            verify(isRed(at(93, 93)) && isBlue(at(96, 93)), at(93, 93) + " | " + at(96, 93))
            verify(isRed(at(93, 0)) && isBlue(at(96, 0)), at(93, 0) + " | " + at(96, 0))
            verify(!isRed(at(1, 1)), "the top-left corner is round: " + at(1, 1))
            verify(!isBlue(at(188, 1)), "the top-right corner is round: " + at(188, 1))
        }

        function test_square_cover_and_texts_below() {
            const card = createTemporaryObject(mixCard, host)
            const cover = findChild(card, "cover")
            compare(cover.width, 190)
            compare(cover.height, 190)
            compare(findChild(card, "title").text, "Daily Mix")
            compare(findChild(card, "title").maximumLineCount, 2)
            compare(findChild(card, "subtitle").text, "Starloom and more")
            compare(findChild(card, "trackCount").text, "3 tracks")
            compare(findChild(card, "playBadge").width, 34)
        }

        function test_a_click_anywhere_on_the_cover_plays() {
            const card = createTemporaryObject(mixCard, host)
            const played = createTemporaryObject(spy, host, { target: card,
                                                              signalName: "playRequested" })
            const cover = findChild(card, "cover")
            mouseClick(cover, 20, 20)
            const badge = findChild(card, "playBadge")
            mouseClick(badge, badge.width / 2, badge.height / 2)
            compare(played.count, 2)
        }

        // By keys alone: Tab comes to the cover, Return and Space play, the menu key and
        // Shift+F10 open the menu; a screen reader reads it as a button named by the title.
        function test_the_cover_is_a_button_for_keys_and_screen_readers() {
            const card = createTemporaryObject(mixCard, host)
            const played = createTemporaryObject(spy, host, { target: card,
                                                              signalName: "playRequested" })
            const cover = findChild(card, "coverButton")
            compare(cover.Accessible.role, Accessible.Button)
            compare(cover.Accessible.name, "Daily Mix")
            compare(cover.Accessible.description, "Starloom and more · 3 tracks")
            card.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(cover.activeFocus, "Tab reaches the cover")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Space)
            compare(played.count, 2)
            for (const [key, modifiers] of [[Qt.Key_Menu, Qt.NoModifier],
                                            [Qt.Key_F10, Qt.ShiftModifier]]) {
                cover.forceActiveFocus()
                keyClick(key, modifiers)
                let menu = null
                tryVerify(() => (menu = findChild(card, "menu")) !== null && menu.opened, 30000)
                compare(menu.currentIndex, 0, "opened by a key, the first entry is highlighted")
                menu.close()
                tryCompare(menu, "visible", false, 30000)
            }
            compare(played.count, 2)
        }

        function test_menu_data() {
            return [
                { tag: "without shuffle", shuffle: false, items: ["Play"] },
                { tag: "with shuffle", shuffle: true, items: ["Play", "Shuffle"] },
            ]
        }
        function test_menu(data) {
            const card = createTemporaryObject(mixCard, host, { shuffleOffered: data.shuffle })
            const played = createTemporaryObject(spy, host, { target: card,
                                                              signalName: "playRequested" })
            const shuffled = createTemporaryObject(spy, host, { target: card,
                                                                signalName: "shuffleRequested" })
            // The menu is made by the first secondary click.
            compare(findChild(card, "menu"), null)
            mouseClick(findChild(card, "cover"), 30, 30, Qt.RightButton)
            let menu = null
            tryVerify(() => (menu = findChild(card, "menu")) !== null && menu.opened, 30000)
            compare(played.count, 0)
            compare(menu.count, data.items.length)
            for (let i = 0; i < data.items.length; ++i)
                compare(menu.itemAt(i).text, data.items[i])
            menu.itemAt(data.items.length - 1).triggered()
            compare(played.count, data.shuffle ? 0 : 1)
            compare(shuffled.count, data.shuffle ? 1 : 0)
            menu.close()
        }

        function test_shuffle_item_follows_the_offer() {
            const card = createTemporaryObject(mixCard, host, { shuffleOffered: true })
            mouseClick(findChild(card, "cover"), 30, 30, Qt.RightButton)
            let menu = null
            tryVerify(() => (menu = findChild(card, "menu")) !== null && menu.opened, 30000)
            menu.close()
            compare(menu.count, 2)
            card.shuffleOffered = false
            compare(menu.count, 1)
            card.shuffleOffered = true
            compare(menu.count, 2)
            compare(menu.itemAt(1).text, "Shuffle")
        }
    }

    TestCase {
        name: "FeedHeader"
        when: windowShown

        function test_title_and_reason_as_given() {
            const header = createTemporaryObject(feedHeader, host)
            compare(findChild(header, "title").text, "Because you played Starloom")
            compare(findChild(header, "title").color, Theme.cloud)
            compare(findChild(header, "reason").text, "You played three of their albums this week")
            compare(findChild(header, "reason").maximumLineCount, 2)
            compare(header.spacing, 4)
        }
    }

    TestCase {
        name: "SignalPathCard"
        when: windowShown

        function row(card, i) {
            return findChild(card, "stageRows").itemAt(i)
        }

        function test_header_alone_without_stages_or_reasons() {
            const card = createTemporaryObject(signalPathCard, host, { bitPerfect: true })
            compare(findChild(card, "verdict").text, "Bit-perfect")
            compare(findChild(card, "verdict").color, Theme.gold)
            compare(findChild(card, "stageRows").count, 0)
            verify(!findChild(card, "reasonsBox").visible)
            // Padding 20 around the header: the card is as tall as the header plus 40.
            compare(card.height, findChild(card, "header").height + 40)
        }

        function test_not_bit_perfect_with_reasons() {
            const card = createTemporaryObject(signalPathCard, host, {
                bitPerfect: false,
                stages: [{ kind: "source", title: "FLAC", detail: "24/96", lossless: true }],
                reasons: ["Resampled to 48 kHz", "Volume below 100%"] })
            compare(findChild(card, "verdict").text, "Not bit-perfect")
            compare(String(findChild(card, "verdict").color), String(Theme.warn))
            compare(String(findChild(card, "verdictSymbol").color), String(Theme.warn))
            const box = findChild(card, "reasonsBox")
            verify(box.visible)
            const reasons = findChild(card, "reasonRows")
            compare(reasons.count, 2)
            compare(findChild(reasons.itemAt(1), "reason").text, "Volume below 100%")
        }

        function test_stage_rows() {
            const card = createTemporaryObject(signalPathCard, host, {
                bitPerfect: true,
                stages: [
                    { kind: "device", title: "USB DAC", detail: "hw:1,0", lossless: true },
                    { kind: "dsp", title: "Room", detail: "Convolution", lossless: false },
                ] })
            compare(findChild(card, "stageRows").count, 2)
            const device = row(card, 0)
            compare(findChild(device, "caption").text, "DEVICE")
            compare(findChild(device, "icon").text, SymbolGlyphs.glyph("speaker.fill"))
            compare(findChild(device, "title").text, "USB DAC")
            compare(findChild(device, "detail").text, "hw:1,0")
            verify(findChild(device, "connector").visible)
            // The verdict is gold although a stage is lossy; that stage is drawn in warn.
            compare(findChild(card, "verdict").color, Theme.gold)
            const dsp = row(card, 1)
            compare(findChild(dsp, "caption").text, "DSP")
            compare(findChild(dsp, "icon").text, SymbolGlyphs.glyph("circle"))
            compare(String(findChild(dsp, "node").border.color), String(Theme.warn))
            compare(String(findChild(dsp, "icon").color), String(Theme.warn))
            compare(String(findChild(device, "node").border.color),
                    String(Theme.withOpacity(Theme.gold, 0.75)))
            // The last stage has no connector below it.
            verify(!findChild(dsp, "connector").visible)
        }

        // Every text of a stage stays inside the card, a long kind that the card does not know
        // included: it wraps as the title and the detail do.
        function test_long_texts_wrap_inside_the_card() {
            const longKind = "loudness-normalisation-and-crossfeed-for-headphones stage"
            const card = createTemporaryObject(signalPathCard, host, {
                bitPerfect: false,
                stages: [{ kind: longKind, title: longKind + " " + longKind,
                           detail: longKind + " " + longKind,
                           lossless: false }] })
            const stage = row(card, 0)
            compare(findChild(stage, "caption").text, longKind.toUpperCase())
            for (const name of ["caption", "title", "detail"]) {
                const text = findChild(stage, name)
                const box = text.mapToItem(card, 0, 0)
                verify(box.x + text.width <= card.width - 20, name + " ends inside the card: "
                       + box.x + " + " + text.width + " in " + card.width)
                verify(text.contentWidth <= text.width + 0.5, name + " wraps within its width")
                verify(text.lineCount > 1, name + " takes more than a line")
            }
        }

        function test_long_detail_lengthens_the_connector() {
            const lengthy = "A detail long enough to wrap onto several lines of the card, "
                       + "and then some more words, and a few more, until it surely wraps."
            const card = createTemporaryObject(signalPathCard, host, {
                bitPerfect: true,
                stages: [
                    { kind: "source", title: "FLAC", detail: "short", lossless: true },
                    { kind: "decoder", title: "libFLAC", detail: lengthy, lossless: true },
                    { kind: "device", title: "DAC", detail: "", lossless: true },
                ] })
            const shortRow = row(card, 0)
            const longRow = row(card, 1)
            const detail = findChild(longRow, "detail")
            verify(detail.lineCount > 1)
            compare(detail.elide, Text.ElideNone)
            const shortConnector = findChild(shortRow, "connector")
            const longConnector = findChild(longRow, "connector")
            verify(shortConnector.height >= 14)
            verify(longConnector.height > shortConnector.height)
            // Node and connector reach the row's full height, so the next node joins on.
            compare(32 + longConnector.height, longRow.height)
        }
    }
}
