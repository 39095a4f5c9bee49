pragma ComponentBehavior: Bound
import QtQuick
import Quillet

// The page of one genre: its albums in the album grid, under the genre's name. `app` is the app
// model (or anything with its change signals): the page refreshes when shown and when the
// library version changes.
AlbumGrid {
    id: page

    required property GenrePageModel genrePage
    required property QtObject app

    readonly property string title: genrePage.name

    albums: genrePage.albums

    Component.onCompleted: genrePage.refresh()

    Connections {
        target: page.app
        ignoreUnknownSignals: true
        function onLibraryVersionChanged() { page.genrePage.refresh() }
    }
}
