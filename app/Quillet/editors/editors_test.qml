import QtQuick
import QtTest
import Quillet
import QuilletUI
import EditorsTest
import "../../QuilletUI/TestSteps.js" as Steps

// The editor sheets drawn off screen over the recording app model and its stub server.
Item {
    id: host
    width: 800
    height: 700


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
            tryCompare(model, "loaded", true, 30000)
            compare(Steps.findChildIn(sheet, "sheetTitle").text, "Edit Tags of 2 Tracks")
            const title = Steps.findChildIn(sheet, "field_title")
            verify(!title.enabled)
            compare(title.placeholderText, "Multiple values")
            compare(Steps.findChildIn(sheet, "field_trackNo").placeholderText, "Single track only")
            const review = Steps.findChildIn(sheet, "reviewButton")
            verify(!review.enabled)

            const album = Steps.findChildIn(sheet, "field_album")
            album.forceActiveFocus()
            keyClick("X")
            tryCompare(review, "enabled", true, 30000)

            const before = Harness.requestCount()
            Harness.reply("POST", "/api/tags/edit", 200, JSON.stringify({ dryRun: true, results: [
                { trackId: 1, title: "Track 1", status: "changed",
                  changes: [{ field: "album", old: null, "new": "X" }] }] }))
            mouseClick(review)
            tryCompare(model, "phase", "reviewing", 30000)
            compare(Harness.request(before), "POST /api/tags/edit")
            compare(JSON.stringify(JSON.parse(Harness.requestBody(before)).edit), JSON.stringify({ album: "X" }))
            verify(Steps.findChildIn(sheet, "tagResults").visible)
            verify(!Steps.findChildIn(sheet, "tagForm").visible)
            const write = Steps.findChildIn(sheet, "writeButton")
            verify(write.enabled)
            const refreshes = Harness.refreshes()
            mouseClick(write)
            tryCompare(model, "phase", "done", 30000)
            compare(Harness.refreshes(), refreshes + 1)
            const cleared = Harness.targetsCleared()
            mouseClick(Steps.findChildIn(sheet, "doneButton"))
            compare(Harness.targetsCleared(), cleared + 1)
        }

        function test_coverRowButtons() {
            const model = Harness.tagEditor(JSON.stringify([host.track(1)]))
            const sheet = createTemporaryObject(tagEditorComponent, host, { sheet: model })
            tryCompare(model, "loaded", true, 30000)
            const keep = Steps.findChildIn(sheet, "keepCoverButton")
            verify(!keep.visible)
            mouseClick(Steps.findChildIn(sheet, "removeCoverButton"))
            verify(model.removeCover)
            verify(keep.visible)
            verify(!Steps.findChildIn(sheet, "removeCoverButton").enabled)
            compare(Steps.findChildIn(sheet, "coverCaption").text,
                    "The cover will be removed from this file.")
            verify(Steps.findChildIn(sheet, "reviewButton").enabled)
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
            const input = Steps.findChildIn(section, "acoustidKey")
            tryCompare(input, "text", "secret", 30000)
            compare(input.echoMode, TextInput.Password)
            const save = Steps.findChildIn(section, "saveKeyButton")
            verify(!save.enabled)
            input.forceActiveFocus()
            keyClick("x")
            tryCompare(save, "enabled", true, 30000)
            mouseClick(save)
            tryCompare(Steps.findChildIn(section, "keyStatus"), "text", "Saved on This Computer.", 30000)
            verify(!save.enabled)
        }

        function test_candidateRowsShowTheirFacts() {
            const release = { id: "a", title: "Record", artist: "Band", trackCount: 24,
                              discCount: 2, score: 0.8, recognizedTracks: 7,
                              source: "fingerprint", url: "https://musicbrainz.org/release/a",
                              date: "2001" }
            const list = createTemporaryObject(candidatesComponent, host,
                                               { model: Harness.candidates(JSON.stringify([release])) })
            tryCompare(list, "count", 1, 30000)
            const row = list.itemAtIndex(0)
            compare(Steps.findChildIn(row, "candidateDetails").text, "2001 · 24 tracks · 2 discs")
            compare(Steps.findChildIn(row, "candidateScore").text, "80%")
            verify(Steps.findChildIn(row, "candidateKind").text.endsWith("7 by sound"))
        }
    }

    Component {
        id: albumInfoComponent
        AlbumInfoSheet {}
    }

    TestCase {
        name: "AlbumInfoSheet"
        when: windowShown

        function match(candidates, fingerprinted, recognized) {
            return JSON.stringify({ albumId: 7, fingerprinted: fingerprinted, recognized: recognized,
                                    notes: [], candidates: candidates })
        }
        function release(id) {
            return { id: id, title: "Record " + id, artist: "Band", trackCount: 10, discCount: 1,
                     score: 0.9, recognizedTracks: 0, source: "search",
                     url: "https://musicbrainz.org/release/" + id }
        }

        function test_chooseReviewAndWrite() {
            Harness.reply("GET", "/api/albums/7/match", 200,
                          match([release("r1"), release("r2")], 8, 6))
            const model = Harness.albumInfo(7, "Record", false)
            const sheet = createTemporaryObject(albumInfoComponent, host, { sheet: model })
            tryCompare(model, "phase", "choosing", 30000)
            const list = Steps.findChildIn(sheet, "candidateList")
            compare(list.count, 2)
            compare(list.currentIndex, 0)
            compare(Steps.findChildIn(sheet, "recognizedLine").visible, true)
            const cover = Steps.findChildIn(sheet, "coverOption")
            compare(cover.text, "Add the cover")
            verify(cover.checked)
            const link = Steps.findChildIn(sheet, "musicBrainzLink")
            verify(link.visible)
            mouseClick(link)
            compare(Harness.linksOpened(), 1)

            // Nothing ticked: nothing to review.
            const review = Steps.findChildIn(sheet, "reviewButton")
            for (const key of ["title", "artists", "trackNo", "discNo", "album", "albumArtist",
                               "year", "genres", "label"])
                mouseClick(Steps.findChildIn(sheet, "fill_" + key))
            mouseClick(cover)
            verify(!review.enabled)
            mouseClick(Steps.findChildIn(sheet, "fill_year"))
            verify(review.enabled)

            Harness.reply("POST", "/api/albums/7/enrich", 200, JSON.stringify({ dryRun: true,
                results: [{ trackId: 1, title: "A", status: "changed", changes: [] }] }))
            mouseClick(review)
            tryCompare(model, "phase", "reviewing", 30000)
            verify(!link.visible)
            const body = JSON.parse(Harness.requestBody(Harness.requestCount() - 1))
            compare(JSON.stringify(body.fields), JSON.stringify(["year"]))
            mouseClick(Steps.findChildIn(sheet, "backButton"))
            compare(model.phase, "choosing")
            verify(Steps.findChildIn(sheet, "fill_year").checked)
            verify(!Steps.findChildIn(sheet, "fill_title").checked)
            mouseClick(review)
            tryCompare(model, "phase", "reviewing", 30000)
            const refreshes = Harness.refreshes()
            mouseClick(Steps.findChildIn(sheet, "writeButton"))
            tryCompare(model, "phase", "done", 30000)
            compare(Harness.refreshes(), refreshes + 1)
            verify(Steps.findChildIn(sheet, "albumResults").visible)
        }

        function test_notFoundAndFailure() {
            Harness.reply("GET", "/api/albums/8/match", 200, match([], 0, 0))
            const model = Harness.albumInfo(8, "Lost", true)
            const sheet = createTemporaryObject(albumInfoComponent, host, { sheet: model })
            tryCompare(model, "phase", "choosing", 30000)
            verify(Steps.findChildIn(sheet, "notFound").visible)
            verify(!Steps.findChildIn(sheet, "reviewButton").enabled)
            verify(!Steps.findChildIn(sheet, "recognizedLine").visible)
            compare(Steps.findChildIn(sheet, "coverOption").text, "Replace the cover")

            Harness.reply("GET", "/api/albums/9/match", 503, JSON.stringify({ error: "busy" }))
            const failing = Harness.albumInfo(9, "Busy", false)
            const failed = createTemporaryObject(albumInfoComponent, host, { sheet: failing })
            tryCompare(failing, "phase", "failed", 30000)
            const placeholder = Steps.findChildIn(failed, "failure")
            verify(placeholder.visible)
            compare(placeholder.description, "Server error 503: busy")
            const cleared = Harness.targetsCleared()
            mouseClick(Steps.findChildIn(failed, "doneButton"))
            compare(Harness.targetsCleared(), cleared + 1)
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
            tryCompare(list, "count", 3, 30000)
            const summary = Steps.findChildIn(list, "resultSummary")
            compare(summary.text, "1 will be written · 1 cannot be written · 1 unchanged — Audio data is never modified.")
            const sections = Steps.findAllIn(list.contentItem, "resultTrack", [])
            compare(sections.length, 3)
            const symbols = Steps.findAllIn(list.contentItem, "resultSymbol", [])
            compare(symbols.filter(s => s.visible).length, 1)
            const messages = Steps.findAllIn(list.contentItem, "resultMessage", [])
            compare(messages.filter(m => m.visible).length, 1)
            compare(Steps.findAllIn(list.contentItem, "resultChange", []).length, 1)
        }
    }
}
