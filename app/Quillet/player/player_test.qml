import QtQuick
import QtTest
import QtQuick.Controls
import Quillet
import QuilletUI
import PlayerTest
import "../../QuilletUI/TestSteps.js" as Steps

// The player views drawn off screen over a real app model: what the bar shows for the selected
// zone, and the zone commands its buttons, keys and slider send.
Item {
    id: host
    width: 1200
    height: 500

    function track(id, fields) {
        const record = {
            id: id, title: "Track " + id, artist: "Artist", artists: [], available: true,
            addedAt: 0, durationMs: 185000, favorite: false, fileName: "t.flac", folder: "",
            format: { bitsPerSample: 24, channels: 2, codec: "flac", md5: "", sampleRate: 96000,
                      totalSamples: 0 },
            genres: [], metadataDamaged: false, replayGain: {}, size: 1, tagsIncomplete: false
        }
        return Object.assign(record, fields || {})
    }
    function zone(id, fields) {
        const record = {
            id: id, name: "Zone " + id, playerId: id, playerOnline: true, state: "stopped",
            positionMs: 0, shuffle: false, repeat: "off", queueLength: 3, queueVersion: 1
        }
        return Object.assign(record, fields || {})
    }
    function send(record) {
        Harness.zoneState(JSON.stringify(record))
    }
    // Waits until `count` commands have arrived and gives those after the first `from`.
    function commandsAfter(testCase, from, count) {
        testCase.tryVerify(() => Harness.commands().length >= from + count, 60000)
        return Harness.commands().slice(from).map(text => JSON.parse(text))
    }

    Component {
        id: barComponent
        PlayerBar {
            width: host.width
            zonePicker: Harness.zonePicker()
            outputMenu: Harness.outputMenu()
            signalPath: Harness.signalPath()
        }
    }

    TestCase {
        name: "PlayerBar"
        when: windowShown

        function init() {
            verify(Harness.connected())
            Harness.select("")
        }

        function test_noZone() {
            Harness.select("nowhere")
            const bar = createTemporaryObject(barComponent, host, { bar: Harness.bar() })
            compare(Steps.findChildIn(bar, "title").text, "Not playing")
            compare(Steps.findChildIn(bar, "subtitle").text, " ")
            verify(!Steps.findChildIn(bar, "favorite").visible)
            verify(!Steps.findChildIn(bar, "signalBadge").visible)
            verify(!Steps.findChildIn(bar, "playPause").enabled)
            const slider = Steps.findChildIn(bar, "slider")
            verify(!slider.enabled)
            compare(slider.to, 1)
            compare(Steps.findChildIn(bar, "elapsed").text, "0:00")
            compare(Steps.findChildIn(bar, "total").text, "0:00")

            const before = Harness.commands().length
            mouseClick(Steps.findChildIn(bar, "shuffle"))
            mouseClick(Steps.findChildIn(bar, "repeat"))
            const sent = host.commandsAfter(this, before, 2)
            compare(sent[0], { zoneId: "nowhere", command: "setShuffle", shuffle: true })
            compare(sent[1], { zoneId: "nowhere", command: "setRepeat", repeat: "all" })
        }

        function test_playingZoneKeysAndScrubbing() {
            host.send(host.zone(Harness.ownId, {
                state: "playing", positionMs: 65000,
                currentTrack: host.track(4, { durationMs: 3723000, favorite: true,
                                              album: "Live" })
            }))
            const bar = createTemporaryObject(barComponent, host, { bar: Harness.bar() })
            compare(Steps.findChildIn(bar, "title").text, "Track 4")
            compare(Steps.findChildIn(bar, "subtitle").text, "Artist — Live")
            compare(Steps.findChildIn(bar, "elapsed").text, "1:05")
            compare(Steps.findChildIn(bar, "total").text, "1:02:03")
            compare(Steps.findChildIn(bar, "quality").text, "24/96")
            verify(Steps.findChildIn(bar, "signalBadge").visible)
            const heart = Steps.findChildIn(bar, "favorite")
            verify(heart.visible)
            compare(heart.contentItem.text, PlayerGlyphs.glyph("heart.fill"))
            compare(Steps.findChildIn(bar, "playPause").contentItem.text,
                    PlayerGlyphs.glyph("pause.fill"))

            Harness.advance(2000)
            bar.bar.tick()
            compare(Steps.findChildIn(bar, "elapsed").text, "1:07")

            const before = Harness.commands().length
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Right, Qt.ControlModifier)
            keyClick(Qt.Key_Left, Qt.ControlModifier)
            const keys = host.commandsAfter(this, before, 3)
            compare(keys.map(c => c.command), ["playPause", "next", "previous"])

            // Dragging sends nothing; letting go sends one seek, and the value stays on screen
            // until the release.
            const slider = Steps.findChildIn(bar, "slider")
            const y = slider.height / 2
            mousePress(slider, slider.leftPadding + 2, y)
            mouseMove(slider, slider.width / 2, y)
            mouseMove(slider, slider.width / 4, y)
            verify(bar.bar.scrubbing)
            compare(Harness.commands().length, before + 3)
            mouseRelease(slider, slider.width / 4, y)
            const seek = host.commandsAfter(this, before + 3, 1)
            compare(seek.length, 1)
            compare(seek[0].command, "seek")
            verify(seek[0].positionMs > 0 && seek[0].positionMs < 3723000)
            compare(Math.trunc(bar.bar.position), seek[0].positionMs)
            verify(bar.bar.scrubbing)
            Harness.release()
            verify(!bar.bar.scrubbing)
            compare(Steps.findChildIn(bar, "elapsed").text, "1:07")
        }

        function test_emptyQueueDisablesPlayPauseAndItsKey() {
            host.send(host.zone(Harness.ownId, { queueLength: 0, currentTrack: host.track(2) }))
            const bar = createTemporaryObject(barComponent, host, { bar: Harness.bar() })
            verify(!Steps.findChildIn(bar, "playPause").enabled)
            const before = Harness.commands().length
            keyClick(Qt.Key_Space)
            mouseClick(Steps.findChildIn(bar, "next"))
            const sent = host.commandsAfter(this, before, 1)
            compare(sent.map(c => c.command), ["next"])
        }
    }

    TestCase {
        name: "ZonePicker"
        when: windowShown

        function test_listsZonesAndChoosesThem() {
            Harness.select("")
            host.send(host.zone(Harness.ownId, { name: "Desk" }))
            host.send(host.zone("den", { name: "Den", playerId: "endpoint-den" }))
            host.send(host.zone("porch", { name: "Porch", playerOnline: false }))
            const bar = createTemporaryObject(barComponent, host, { bar: Harness.bar() })
            const picker = Steps.findChildIn(bar, "zonePicker")
            compare(Steps.findChildIn(picker, "zoneIcon").text, PlayerGlyphs.glyph("laptopcomputer"))
            verify(!Steps.findChildIn(picker, "zoneName").visible)

            mouseClick(picker)
            const menu = picker.menu
            tryVerify(() => menu.opened, 30000)
            const titles = []
            for (let i = 0; i < menu.count; ++i)
                titles.push(menu.itemAt(i).text)
            const own = titles.indexOf(PlayerGlyphs.glyph("checkmark") + "  Desk (this computer)")
            verify(own >= 0, titles.join(" | "))
            const den = titles.indexOf(PlayerGlyphs.glyph("hifispeaker.2") + "  Den")
            verify(den >= 0, titles.join(" | "))
            const porch = titles.indexOf(PlayerGlyphs.glyph("laptopcomputer") + "  Porch — offline")
            verify(porch >= 0, titles.join(" | "))
            verify(!menu.itemAt(porch).enabled)

            menu.itemAt(den).triggered()
            compare(Harness.selectedZoneId(), "den")
            compare(Steps.findChildIn(picker, "zoneName").text, "Den")
            verify(Steps.findChildIn(picker, "zoneName").visible)
            menu.itemAt(own).triggered()
            compare(Harness.selectedZoneId(), "")
        }
    }

    TestCase {
        name: "SignalPathView"
        when: windowShown

        function test_badgeOpensThePathOfTheSelectedZone() {
            const path = {
                nodes: [{ kind: "source", title: "FLAC", detail: "24/96", lossless: true }],
                bitPerfect: true, reasons: []
            }
            host.send(host.zone("loft", { currentTrack: host.track(5), signalPath: path }))
            host.send(host.zone("shed", { currentTrack: host.track(6), signalPath: "garbled" }))
            Harness.select("loft")
            const bar = createTemporaryObject(barComponent, host, { bar: Harness.bar() })
            const badge = Steps.findChildIn(bar, "signalBadge")
            compare(badge.signalColour, Theme.good)
            mouseClick(badge)
            verify(bar.bar.showSignalPath)
            const popover = badge.popover
            tryVerify(() => popover.opened, 30000)
            const view = popover.contentItem
            verify(Steps.findChildIn(view, "card").visible)
            verify(!Steps.findChildIn(view, "note").visible)
            verify(!Steps.findChildIn(view, "error").visible)
            compare(Steps.findChildIn(view, "card").stages[0].title, "FLAC")

            Harness.select("shed")
            compare(badge.signalColour, Theme.textSecondary)
            verify(!Steps.findChildIn(view, "card").visible)
            verify(Steps.findChildIn(view, "note").visible)
            compare(Steps.findChildIn(view, "note").text, "Start playback to see the signal path.")

            popover.close()
            tryVerify(() => !bar.bar.showSignalPath, 30000)
            Harness.select("")
        }
    }

    Component {
        id: panelComponent
        QueuePanel {
            width: 300
            height: 700
        }
    }

    TestCase {
        name: "QueuePanel"
        when: windowShown

        function queueWith(positions, currentIndex, autos) {
            const items = positions.map((position, i) => ({
                position: position, auto: autos ? autos[i] : false,
                track: host.track(100 + position, { title: "Entry " + position })
            }))
            const version = Harness.setQueue(JSON.stringify({
                zoneId: "", version: 0, items: items, currentIndex: currentIndex }))
            tryVerify(() => Harness.queueVersion() === version, 60000)
        }
        function rows(panel) {
            const list = Steps.findChildIn(panel, "queueList")
            const found = []
            const children = list.contentItem.children
            for (let i = 0; i < children.length; ++i) {
                if (children[i].objectName === "queueRow")
                    found.push(children[i])
            }
            return found.sort((a, b) => a.index - b.index)
        }

        function init() {
            Harness.select("")
        }

        function test_emptyQueue() {
            queueWith([], null)
            const panel = createTemporaryObject(panelComponent, host, { queue: Harness.queuePanel() })
            verify(Steps.findChildIn(panel, "emptyState").visible)
            verify(!Steps.findChildIn(panel, "clear").visible)
            verify(Steps.findChildIn(panel, "autoplay").visible)
        }

        function test_rowsAndTheirCommands() {
            host.send(host.zone(Harness.ownId, { currentTrack: host.track(7, { album: "Blue" }) }))
            queueWith([3, 4, 8, 9, 12], 4, [false, false, false, true, true])
            const panel = createTemporaryObject(panelComponent, host, { queue: Harness.queuePanel() })
            verify(Steps.findChildIn(panel, "header").visible)
            compare(Steps.findChildIn(panel, "headerFormat").text, "FLAC · Stereo")
            verify(!Steps.findChildIn(panel, "emptyState").visible)
            verify(Steps.findChildIn(panel, "clear").visible)
            tryVerify(() => rows(panel).length === 5, 30000)
            const shown = rows(panel)
            compare(Steps.findChildIn(shown[0], "entry").opacity, 0.5)
            compare(Steps.findChildIn(shown[1], "entry").opacity, 1)
            compare(Steps.findChildIn(shown[1], "entryTitle").color, Theme.accent)
            compare(Steps.findChildIn(shown[2], "entryTitle").color, Theme.cloud)
            const headings = shown.map(r => Steps.findChildIn(r, "autoplayHeading").visible)
            compare(headings, [false, false, false, true, false])

            const before = Harness.commands().length
            mouseDoubleClickSequence(Steps.findChildIn(shown[2], "entry"))
            const entry3 = Steps.findChildIn(shown[3], "entry")
            shown[3].openMenu()
            entry3.menu.itemAt(0).triggered()
            entry3.menu.itemAt(1).triggered()
            entry3.menu.close()
            mouseClick(Steps.findChildIn(shown[4], "entry"))
            keyClick(Qt.Key_Delete)
            mouseClick(Steps.findChildIn(panel, "clear"))
            mouseClick(Steps.findChildIn(panel, "autoplay"))
            const sent = host.commandsAfter(this, before, 6)
            compare(sent.map(c => [c.command, c.index ?? c.positions ?? c.autoplay]), [
                ["jumpTo", 8], ["jumpTo", 9], ["remove", [9]], ["remove", [12]],
                ["clearQueue", undefined], ["setAutoplay", false]])
            compare(entry3.menu.itemAt(0).text, "Play")
            compare(entry3.menu.itemAt(1).text, "Remove")
        }

        // A panel made while the queue holds thousands of entries (a window opened again during a
        // long queue), then moved to its end: the list makes the rows in view only (rows without a
        // height before their layout once made it make every row of the queue), and every row
        // opens the list's one menu (a menu made with each row made rows slow to come into view);
        // a right-click opens it for the row clicked.
        function test_aLongQueueMakesTheRowsInViewWithOneMenuForAll() {
            const positions = []
            for (let i = 0; i < 3000; ++i)
                positions.push(i)
            queueWith(positions, 0)
            const panel = createTemporaryObject(panelComponent, host, { queue: Harness.queuePanel() })
            const list = Steps.findChildIn(panel, "queueList")
            // What the list made with the panel, before a frame let it take back rows out of view.
            const made = list.contentItem.children.length
            verify(made > 0 && made < 40, made + " rows made")
            list.positionViewAtEnd()
            tryVerify(() => rows(panel).some(row => row.index === 2999), 30000)
            const shown = rows(panel)
            verify(shown.length < 40, shown.length + " rows made at the end")
            const menus = shown.map(row => Steps.findChildIn(row, "entry").menu)
            verify(menus.every(menu => menu === menus[0]), "each row has a menu of its own")

            const last = shown[shown.length - 1]
            mouseClick(Steps.findChildIn(last, "entry"), 20, 10, Qt.RightButton)
            tryVerify(() => menus[0].opened, 30000)
            const before = Harness.commands().length
            menus[0].itemAt(1).triggered()
            menus[0].close()
            const sent = host.commandsAfter(this, before, 1)
            compare([sent[0].command, sent[0].positions], ["remove", [last.position]])
        }

        function test_dragMovesByPosition() {
            queueWith([3, 4, 8, 9], 3)
            const panel = createTemporaryObject(panelComponent, host, { queue: Harness.queuePanel() })
            tryVerify(() => rows(panel).length === 4 && rows(panel)[3].y > 0, 30000)
            const entry = Steps.findChildIn(rows(panel)[0], "entry")
            const before = Harness.commands().length
            // The first row dropped on the lower half of the third: it lands after it.
            mouseDrag(entry, 100, entry.height / 2, 0, entry.height * 2 + entry.height * 0.3)
            const sent = host.commandsAfter(this, before, 1)
            compare(sent[0].command, "move")
            compare(sent[0].from, 3)
            compare(sent[0].to, 8)
        }
    }

    TestCase {
        name: "OutputMenu"
        when: windowShown

        function cleanup() {
            Harness.unplugDevice()
        }

        function test_onlyForTheOwnZoneWithTheDevices() {
            Harness.select("")
            const bar = createTemporaryObject(barComponent, host, { bar: Harness.bar() })
            const output = Steps.findChildIn(bar, "outputMenu")
            verify(output.visible)
            mouseClick(output)
            const menu = output.menu
            tryVerify(() => menu.opened, 30000)
            compare(menu.count, 3)
            compare(menu.itemAt(0).text, PlayerGlyphs.glyph("checkmark") + "  System Default")
            verify(menu.itemAt(1) instanceof MenuSeparator)
            compare(menu.itemAt(2).text, "USB DAC (USB)")
            menu.itemAt(2).triggered()
            compare(Harness.deviceUID(), "usb")
            compare(menu.itemAt(2).text, PlayerGlyphs.glyph("checkmark") + "  USB DAC (USB)")
            compare(menu.itemAt(0).text, "System Default")
            menu.close()

            Harness.select("kitchen")
            verify(!output.visible)
            Harness.select("")
            verify(output.visible)
        }

        // Opens the output menu and clicks its entry whose text ends with `title`, as a person
        // does once the menu is drawn.
        function choose(output, title) {
            mouseClick(output)
            const menu = output.menu
            // Open, offering `title`, with the entries made while it was closed laid out one
            // below the other.
            let entry = null
            tryVerify(() => {
                entry = null
                if (!menu.opened)
                    return false
                for (let i = 0; i < menu.count; ++i) {
                    const item = menu.itemAt(i)
                    if (!item || item.height <= 0
                            || (i > 0 && item.y < menu.itemAt(i - 1).y + menu.itemAt(i - 1).height))
                        return false
                    if (item.text !== undefined && item.text.endsWith(title))
                        entry = item
                }
                return entry !== null
            }, 30000, "the menu is open, laid out and offers " + title)
            mouseClick(entry)
        }

        // The bar comes back to this computer's zone after the devices changed while another
        // zone was selected: the list is read again, without a binding loop. A device chosen
        // with a click closes the menu, although the choice rebuilds its entries.
        function test_backToTheOwnZoneAndAChoiceClosesTheMenu() {
            failOnWarning(/Binding loop/)
            host.send(host.zone("den", { name: "Den", playerId: "endpoint-den" }))
            Harness.select("den")
            const bar = createTemporaryObject(barComponent, host, { bar: Harness.bar() })
            const output = Steps.findChildIn(bar, "outputMenu")
            verify(!output.visible)
            Harness.plugDevice("Desk Speakers")
            Harness.select("")
            verify(output.visible)

            choose(output, "Desk Speakers (USB)")
            tryVerify(() => !output.menu.visible, 30000, "the menu closes")
            compare(Harness.deviceUID(), "named")
            choose(output, "System Default")
            tryVerify(() => !output.menu.visible, 30000, "the menu closes")
            compare(Harness.deviceUID(), "(none)")
        }
    }
    // Names come from any device of the network: with markup in them they are shown as typed,
    // and an <img> in one never makes the app fetch its address.
    Text { id: plainName; textFormat: Text.PlainText }
    Component {
        id: fetchingText
        Text { textFormat: Text.RichText }
    }

    TestCase {
        name: "NamesWithMarkup"
        when: windowShown

        // The label of each menu item whose text holds `name`; fails when there is none.
        function labelsOf(menu, name) {
            const labels = []
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i)
                if (item.text !== undefined && item.text.indexOf(name) >= 0)
                    labels.push(item.contentItem)
            }
            verify(labels.length > 0, "no item shows " + name)
            return labels
        }

        // Each label is laid out as the plain characters `shown`.
        function verifyShownAsTyped(labels, shown) {
            for (const label of labels) {
                plainName.font = label.font
                plainName.text = shown
                fuzzyCompare(label.implicitWidth - label.leftPadding - label.rightPadding,
                             plainName.implicitWidth, 1, shown)
            }
        }

        function test_zoneAndDeviceNamesAreShownAsTypedAndFetchNothing() {
            const sink = Harness.listener()
            const img = "<img src=\"http://127.0.0.1:" + sink.port + "/x\">"
            Harness.select("")
            host.send(host.zone(Harness.ownId, { name: "Desk" }))
            host.send(host.zone("den", { name: "<b>Den</b> & Co", playerId: "endpoint-den" }))
            host.send(host.zone("trap", { name: img, playerId: "endpoint-trap" }))
            Harness.plugDevice(img)
            const bar = createTemporaryObject(barComponent, host, { bar: Harness.bar() })

            const picker = Steps.findChildIn(bar, "zonePicker")
            mouseClick(picker)
            tryVerify(() => picker.menu.opened, 30000)
            verifyShownAsTyped(labelsOf(picker.menu, "Den"),
                               PlayerGlyphs.glyph("hifispeaker.2") + "  <b>Den</b> & Co")
            verifyShownAsTyped(labelsOf(picker.menu, img), PlayerGlyphs.glyph("hifispeaker.2") + "  " + img)
            picker.menu.close()
            tryVerify(() => !picker.menu.visible, 30000)

            const output = Steps.findChildIn(bar, "outputMenu")
            mouseClick(output)
            tryVerify(() => output.menu.opened, 30000)
            verifyShownAsTyped(labelsOf(output.menu, img), img + " (USB)")
            output.menu.close()

            // The same address in rich text is fetched: the listener sees it, and nothing else.
            createTemporaryObject(fetchingText, host, { text: img.replace("/x", "/control") })
            tryVerify(() => sink.connections === 1, 30000)
            wait(200)
            compare(sink.connections, 1)
            Harness.unplugDevice()
        }
    }
}
