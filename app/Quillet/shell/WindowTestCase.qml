import QtQuick
import QtTest

// The window-level test cases' common steps: find an item of the window by its object name (also
// inside popups and menus), click it as a person would, and build the server's records.
TestCase {
    id: testCase

    // The window content the cases drive.
    required property Item view
    // The test program's harness: `serve(method, path, status, json)`, `zoneState(json)`.
    required property QtObject harness

    when: windowShown

    readonly property int patience: 30000

    // The first item named `name` under `root` (the view by default), searching the visual
    // children and the QObject children (popups keep their content there), then the content
    // of popups and menus; null when none.
    function find(name, root) {
        const start = root === undefined ? testCase.view : root
        const found = findChild(start, name)
        return found !== null ? found : testCase.findIn(start, name, new Set())
    }
    function findIn(object, name, seen) {
        if (object === null || object === undefined || seen.has(object))
            return null
        seen.add(object)
        if (object.objectName === name)
            return object
        const lists = [object.children || [], object.contentItem ? [object.contentItem] : [],
                       object.contentData || [], object.data || []]
        for (let l = 0; l < lists.length; ++l) {
            const list = lists[l]
            for (let i = 0; i < list.length; ++i) {
                const found = testCase.findIn(list[i], name, seen)
                if (found)
                    return found
            }
        }
        return null
    }
    // The item named `name`; fails the case when there is none.
    function item(name, root) {
        const found = testCase.find(name, root)
        verify(found !== null, "there is an item " + name)
        return found
    }
    // Waits until the item named `name` is there and visible, and gives it.
    function shown(name, root) {
        tryVerify(() => {
            const found = testCase.find(name, root)
            return found !== null && found.visible && found.width > 0
        }, testCase.patience, name + " is shown")
        return testCase.find(name, root)
    }
    // Clicks the middle of the shown item named `name` (or the item itself) and gives it. The
    // click waits for the item's rows and columns to be laid out: an entry that came in since the
    // last frame sits where it was made (at the top of its column, over what is there) until the
    // column places it.
    function click(target, root) {
        const shownItem = typeof target === "string" ? testCase.shown(target, root) : target
        for (let ancestor = shownItem.parent; ancestor; ancestor = ancestor.parent)
            waitForItemPolished(ancestor, testCase.patience)
        mouseClick(shownItem)
        return shownItem
    }
    // Waits until `menu` is open with its entries laid out (a menu places entries added while
    // it was closed only once shown), and gives it.
    function openedMenu(menu) {
        tryVerify(() => {
            if (!menu.opened)
                return false
            let entries = 0
            for (let i = 0; i < menu.count; ++i)
                entries += menu.itemAt(i) ? menu.itemAt(i).height : 0
            return entries > 0 && menu.contentItem.implicitHeight >= entries
        }, testCase.patience, "the menu is open and laid out")
        return menu
    }
    // The children of `parent` (a list property) as an array.
    function childrenOf(parent) {
        const list = []
        for (let i = 0; i < parent.children.length; ++i)
            list.push(parent.children[i])
        return list
    }
    // The item's rectangle in the view's coordinates.
    function rectOf(target) {
        const corner = target.mapToItem(testCase.view, 0, 0)
        return Qt.rect(corner.x, corner.y, target.width, target.height)
    }

    // ----- the server's records, with what a case does not name filled in

    function track(id, fields) {
        const record = {
            id: id, title: "Track " + id, artist: "Artist", artists: [], available: true,
            addedAt: 0, durationMs: 185000, favorite: false, fileName: "t" + id + ".flac",
            folder: "", format: { bitsPerSample: 24, channels: 2, codec: "flac", md5: "",
                                  sampleRate: 96000, totalSamples: 0 },
            genres: [], metadataDamaged: false, replayGain: {}, size: 1, tagsIncomplete: false
        }
        return Object.assign(record, fields || {})
    }
    function album(id, fields) {
        const record = {
            id: id, title: "Album " + id, artist: { id: 7, name: "Artist" }, artwork: null,
            addedAt: 1, durationMs: 1000, label: null, maxBitsPerSample: 16,
            maxSampleRate: 44100, trackCount: 1, year: null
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
    // A page of records as the list endpoints answer.
    function page(items) {
        return { items: items, total: items.length }
    }
    function serve(path, record, method, status) {
        testCase.harness.serve(method || "GET", path, status || 200, JSON.stringify(record))
    }
    function sendZone(record) {
        testCase.harness.zoneState(JSON.stringify(record))
    }
}
