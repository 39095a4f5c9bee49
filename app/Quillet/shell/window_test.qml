import QtQuick
import QtTest
import Quillet
import QuilletUI
import WindowTest

// The main window's content drawn off screen: the connection states in place of the library, the
// search field taking over the detail column, and the toolbar's toggles.
Item {
    id: host
    width: 1320
    height: 820

    // The app model's change signals.
    QtObject {
        id: app
        signal libraryVersionChanged()
        signal playlistsVersionChanged()
        signal focusChanged()
    }

    MainView {
        id: mainView
        anchors.fill: parent
        main: Harness.main
        app: app
    }

    WindowTestCase {
        name: "MainView"
        view: mainView
        harness: Harness

        function clickItem(name) {
            const target = item(name)
            verify(target.visible, name + " is visible")
            mouseClick(target)
        }

        function test_connectionStatesTakeTheDetailColumn() {
            Harness.setStatus(0, "", "Living Room")
            verify(item("connecting").visible)
            compare(item("connectingLabel").text, "Connecting to Living Room…")
            verify(!item("notConnected").visible)
            verify(!item("rootPage").visible)
            // The toolbar stays usable.
            verify(item("searchField").visible)

            Harness.setStatus(2, "The server did not answer.", "Living Room")
            verify(item("notConnected").visible)
            compare(item("failure").text, "The server did not answer.")
            const retries = Harness.retries
            clickItem("tryAgain")
            compare(Harness.retries, retries + 1)
            const requests = Harness.settingsRequests
            clickItem("librarySettings")
            compare(Harness.settingsRequests, requests + 1)
        }

        function test_searchTakesOverAndClearingBringsThePageBack() {
            Harness.setStatus(1, "", "This Computer")
            tryCompare(item("toolbarTitle"), "text", "Albums", 30000)
            const field = item("searchField")
            field.forceActiveFocus()
            keyClick(Qt.Key_H)
            keyClick(Qt.Key_A)
            compare(Harness.main.search, "ha")
            compare(Harness.main.content, "search")
            tryCompare(item("toolbarTitle"), "text", "Search", 30000)
            clickItem("clearSearch")
            compare(Harness.main.search, "")
            compare(field.text, "")
            tryCompare(item("toolbarTitle"), "text", "Albums", 30000)
        }

        function test_goingBackShowsThePageBelowAsItWasLeft() {
            Harness.setStatus(1, "", "This Computer")
            Harness.main.openAlbum(1)
            const below = item("routePage")
            Harness.main.openArtist(2)
            compare(Harness.main.depth, 2)
            Harness.main.goBack()
            compare(Harness.main.depth, 1)
            verify(item("routePage") === below, "the page below is the one that was pushed")
            verify(below.visible)
            Harness.main.goBack()
            compare(Harness.main.depth, 0)
        }

        function test_toolbarTogglesTheQueueAndTheFocusPopover() {
            Harness.setStatus(1, "", "This Computer")
            verify(Harness.main.showQueue)
            clickItem("toolbarQueue")
            verify(!Harness.main.showQueue)
            clickItem("toolbarQueue")
            verify(Harness.main.showQueue)

            clickItem("toolbarFocus")
            verify(Harness.main.showFocus)
            const popover = item("focusPopover")
            tryCompare(popover, "opened", true, 30000)
            popover.close()
            tryCompare(Harness.main, "showFocus", false, 30000)
        }
    }
}
