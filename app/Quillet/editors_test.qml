import QtQuick
import QtTest
import Quillet
import QuilletUI
import EditorsTest

// The editor sheets drawn off screen over the recording app model and its stub server.
Item {
    id: host
    width: 800
    height: 700

    function findChildIn(item, name) {
        if (item.objectName === name)
            return item
        const children = item.children
        for (let i = 0; i < children.length; ++i) {
            const found = host.findChildIn(children[i], name)
            if (found)
                return found
        }
        return null
    }
    function findAllIn(item, name, found) {
        if (item.objectName === name)
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            host.findAllIn(item.children[i], name, found)
        return found
    }

    Component {
        id: resultListComponent
        ResultList { width: 500; height: 400 }
    }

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

    Component {
        id: tagEditorComponent
        TagEditorSheet {}
    }

    TestCase {
        name: "TagEditorSheet"
        when: windowShown

        function test_editReviewWriteAndClose() {
            const model = Harness.tagEditor(JSON.stringify([host.track(1), host.track(2)]))
            const sheet = createTemporaryObject(tagEditorComponent, host, { sheet: model })
            verify(sheet)
            tryCompare(model, "loaded", true)
            compare(host.findChildIn(sheet, "sheetTitle").text, "Edit Tags of 2 Tracks")
            const title = host.findChildIn(sheet, "field_title")
            verify(!title.enabled)
            compare(title.placeholderText, "Multiple values")
            compare(host.findChildIn(sheet, "field_trackNo").placeholderText, "Single track only")
            const review = host.findChildIn(sheet, "reviewButton")
            verify(!review.enabled)

            const album = host.findChildIn(sheet, "field_album")
            album.forceActiveFocus()
            keyClick("X")
            tryCompare(review, "enabled", true)

            const before = Harness.requestCount()
            Harness.reply("POST", "/api/tags/edit", 200, JSON.stringify({ dryRun: true, results: [
                { trackId: 1, title: "Track 1", status: "changed",
                  changes: [{ field: "album", old: null, "new": "X" }] }] }))
            mouseClick(review)
            tryCompare(model, "phase", "reviewing")
            compare(Harness.request(before), "POST /api/tags/edit")
            compare(JSON.stringify(JSON.parse(Harness.requestBody(before)).edit), JSON.stringify({ album: "X" }))
            verify(host.findChildIn(sheet, "tagResults").visible)
            verify(!host.findChildIn(sheet, "tagForm").visible)
            const write = host.findChildIn(sheet, "writeButton")
            verify(write.enabled)
            mouseClick(write)
            tryCompare(model, "phase", "done")
            compare(Harness.refreshes(), 1)
            const cleared = Harness.targetsCleared()
            mouseClick(host.findChildIn(sheet, "doneButton"))
            compare(Harness.targetsCleared(), cleared + 1)
        }

        function test_coverRowButtons() {
            const model = Harness.tagEditor(JSON.stringify([host.track(1)]))
            const sheet = createTemporaryObject(tagEditorComponent, host, { sheet: model })
            tryCompare(model, "loaded", true)
            const keep = host.findChildIn(sheet, "keepCoverButton")
            verify(!keep.visible)
            mouseClick(host.findChildIn(sheet, "removeCoverButton"))
            verify(model.removeCover)
            verify(keep.visible)
            verify(!host.findChildIn(sheet, "removeCoverButton").enabled)
            compare(host.findChildIn(sheet, "coverCaption").text,
                    "The cover will be removed from this file.")
            verify(host.findChildIn(sheet, "reviewButton").enabled)
            mouseClick(keep)
            verify(!model.removeCover)
            verify(!keep.visible)
        }
    }

    Component {
        id: acoustidComponent
        AcoustIdKeyField { width: 500 }
    }
    Component {
        id: candidatesComponent
        ListView {
            width: 500
            height: 300
            delegate: CandidateRow { width: 500 }
        }
    }

    TestCase {
        name: "AlbumInfoParts"
        when: windowShown

        function test_keyFieldMasksTheKeyAndSaves() {
            Harness.reply("GET", "/api/settings", 200, JSON.stringify({ acoustidKey: "secret" }))
            const model = Harness.acoustidField()
            const section = createTemporaryObject(acoustidComponent, host, { field: model })
            const input = host.findChildIn(section, "acoustidKey")
            tryCompare(input, "text", "secret")
            compare(input.echoMode, TextInput.Password)
            const save = host.findChildIn(section, "saveKeyButton")
            verify(!save.enabled)
            input.forceActiveFocus()
            keyClick("x")
            tryCompare(save, "enabled", true)
            mouseClick(save)
            tryCompare(host.findChildIn(section, "keyStatus"), "text", "Saved on This Computer.")
            verify(!save.enabled)
        }

        function test_candidateRowsShowTheirFacts() {
            const release = { id: "a", title: "Record", artist: "Band", trackCount: 24,
                              discCount: 2, score: 0.8, recognizedTracks: 7,
                              source: "fingerprint", url: "https://musicbrainz.org/release/a",
                              date: "2001" }
            const list = createTemporaryObject(candidatesComponent, host,
                                               { model: Harness.candidates(JSON.stringify([release])) })
            tryCompare(list, "count", 1)
            const row = list.itemAtIndex(0)
            compare(host.findChildIn(row, "candidateDetails").text, "2001 · 24 tracks · 2 discs")
            compare(host.findChildIn(row, "candidateScore").text, "80%")
            verify(host.findChildIn(row, "candidateKind").text.endsWith("7 by sound"))
        }
    }

    TestCase {
        name: "ResultList"
        when: windowShown

        function test_sectionsShowTheSummaryWarningsAndChanges() {
            const result = {
                dryRun: true,
                results: [
                    { trackId: 1, title: "One", status: "changed",
                      changes: [{ field: "albumArtist", old: null, "new": "Band" }] },
                    { trackId: 2, title: "Two", status: "changed", message: "read-only",
                      changes: [] },
                    { trackId: 3, title: "Three", status: "unchanged", changes: [] }
                ]
            }
            const list = createTemporaryObject(resultListComponent, host,
                                               { result: Harness.results(JSON.stringify(result), false) })
            verify(list)
            tryCompare(list, "count", 3)
            const summary = host.findChildIn(list, "resultSummary")
            compare(summary.text, "1 will be written · 1 cannot be written · 1 unchanged — Audio data is never modified.")
            const sections = host.findAllIn(list.contentItem, "resultTrack", [])
            compare(sections.length, 3)
            const symbols = host.findAllIn(list.contentItem, "resultSymbol", [])
            compare(symbols.filter(s => s.visible).length, 1)
            const messages = host.findAllIn(list.contentItem, "resultMessage", [])
            compare(messages.filter(m => m.visible).length, 1)
            compare(host.findAllIn(list.contentItem, "resultChange", []).length, 1)
        }
    }
}
