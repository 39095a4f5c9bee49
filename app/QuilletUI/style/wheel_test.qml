import QtQuick
import QtQuick.Controls
import QtTest

// The wheel in every kind of scrolling view: a notch moves the view a few lines and the view
// stops there (no coasting after the last notch), three notches move it three times as far, a
// view at its end or one that scrolls the other way passes the wheel to the view around it.
Item {
    id: host
    width: 400
    height: 400

    component Cell: Rectangle {
        width: 90
        height: 40
        border.color: "grey"
    }

    Component {
        id: flickable
        Flickable {
            width: 300
            height: 300
            contentWidth: 300
            contentHeight: 4000
            Cell { height: 4000 }
        }
    }
    Component {
        id: listView
        ListView {
            width: 300
            height: 300
            model: 500
            delegate: Cell {}
        }
    }
    Component {
        id: gridView
        GridView {
            width: 300
            height: 300
            cellWidth: 100
            cellHeight: 50
            model: 900
            delegate: Cell {}
        }
    }
    Component {
        id: scrollView
        ScrollView {
            width: 300
            height: 300
            Column {
                Repeater {
                    model: 100
                    Cell {}
                }
            }
        }
    }
    Component {
        id: sideways
        ListView {
            width: 300
            height: 100
            orientation: ListView.Horizontal
            model: 100
            delegate: Cell {}
        }
    }
    // A short list inside a tall page: the list's end hands the wheel to the page, and so does a
    // row that scrolls sideways.
    Component {
        id: nested
        Flickable {
            width: 300
            height: 300
            contentHeight: 3000
            property alias list: inner
            property alias row: row
            ListView {
                id: inner
                y: 0
                width: 300
                height: 120
                model: 10
                delegate: Cell {}
            }
            ListView {
                id: row
                y: 150
                width: 300
                height: 60
                orientation: ListView.Horizontal
                model: 100
                delegate: Cell {}
            }
        }
    }

    TestCase {
        name: "Wheel"
        when: windowShown

        // The Flickable that takes the wheel: the view itself, or the one inside a ScrollView.
        function flickableOf(view) {
            return view instanceof Flickable ? view : view.contentItem
        }
        // Turns the wheel `notches` notches down (right), or up (left) for a negative count.
        function turn(view, notches, sideways) {
            const step = notches > 0 ? -120 : 120
            for (let i = 0; i < Math.abs(notches); ++i)
                mouseWheel(view, view.width / 2, view.height / 2, sideways ? step : 0,
                           sideways ? 0 : step)
        }
        // The view's travel once it has come to rest after `notches` notches.
        function travel(view, notches, sideways) {
            const flick = flickableOf(view)
            const property = sideways ? "contentX" : "contentY"
            const start = flick[property]
            turn(view, notches, sideways)
            verify(!flick.flicking && !flick.moving, "the view stops with the last notch")
            const end = flick[property]
            // Still there a little later: nothing coasts.
            wait(300)
            compare(flick[property], end)
            return end - start
        }

        function test_a_notch_moves_a_few_lines_and_stops_data() {
            return [
                { tag: "Flickable", view: flickable, sideways: false },
                { tag: "ListView", view: listView, sideways: false },
                { tag: "GridView", view: gridView, sideways: false },
                { tag: "ScrollView", view: scrollView, sideways: false },
                { tag: "sideways ListView", view: sideways, sideways: true },
            ]
        }
        function test_a_notch_moves_a_few_lines_and_stops(data) {
            const view = createTemporaryObject(data.view, host)
            waitForRendering(view)
            const one = travel(view, 1, data.sideways)
            verify(one >= 20 && one <= 200, "one notch moves " + one)
            compare(travel(view, 3, data.sideways), 3 * one)
            compare(travel(view, -2, data.sideways), -2 * one)
        }

        function test_the_end_of_a_view_hands_the_wheel_to_the_view_around_it() {
            const page = createTemporaryObject(nested, host)
            waitForRendering(page)
            const list = page.list
            // The list moves until its end, then the page takes over.
            for (let i = 0; i < 20; ++i)
                mouseWheel(list, 150, 60, 0, -120)
            compare(list.contentY, list.contentHeight - list.height)
            verify(page.contentY > 0, "the page moved once the list was at its end")
            verify(!page.flicking && !list.flicking)
            // A vertical notch over the sideways row moves the page, not the row.
            const before = page.contentY
            mouseWheel(page.row, 150, 30, 0, -120)
            verify(page.contentY > before)
            compare(page.row.contentX, 0)
            // At the page's top, a notch up moves nothing.
            page.contentY = 0
            list.contentY = 0
            mouseWheel(list, 150, 60, 0, 120)
            compare(list.contentY, 0)
            compare(page.contentY, 0)
        }
    }
}
