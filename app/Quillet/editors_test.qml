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
