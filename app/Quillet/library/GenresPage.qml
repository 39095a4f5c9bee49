pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The genres page: one row per genre with its album and track counts; a click opens the genre
// (`openGenre`). `app` is the app model (or anything with its change signals): the page refreshes
// when shown and when the library version changes.
ListView {
    id: list

    required property GenresPageModel genresPage
    required property QtObject app

    readonly property string title: qsTr("Genres")

    signal openGenre(string name)

    Component.onCompleted: genresPage.refresh()

    Connections {
        target: list.app
        ignoreUnknownSignals: true
        function onLibraryVersionChanged() { list.genresPage.refresh() }
    }

    clip: true
    model: genresPage.genres
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    // Tab comes to the current row; the arrow keys move it, Return or Space opens its genre.
    activeFocusOnTab: true
    keyNavigationEnabled: true
    // Rows that came after the view was made leave it without a current one.
    onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
    Accessible.role: Accessible.List
    Accessible.name: title

    // A link to the genre's page in the plain button style: a screen reader reads the name and
    // the counts, and its press action opens the genre as a click does.
    delegate: AbstractButton {
        id: row

        required property string name
        required property string counts
        required property int index

        objectName: "genreRow"
        width: list.width
        height: 32
        hoverEnabled: true
        // Only the current row holds the keys: Tab goes past the list, not through each row.
        focusPolicy: Qt.ClickFocus
        focus: ListView.isCurrentItem
        Accessible.name: row.name
        Accessible.description: row.counts
        onClicked: list.openGenre(row.name)
        Keys.onReturnPressed: row.clicked()
        Keys.onEnterPressed: row.clicked()
        // Space opens the row here, not play and pause.
        Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Space
        HoverHandler { cursorShape: Qt.PointingHandCursor }

        background: Rectangle {
            color: row.hovered ? Theme.surfaceRaised : (row.index % 2 ? Theme.surface : "transparent")
            // The keyboard focus.
            border.color: Theme.accent
            border.width: row.activeFocus ? 2 : 0
        }
        Text {
            objectName: "genreName"
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.right: countsText.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: row.name
            font.pixelSize: 13
            color: Theme.cloud
            elide: Text.ElideRight
        }
        Text {
            id: countsText
            objectName: "genreCounts"
            textFormat: Text.PlainText
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: row.counts
            font.pixelSize: 12
            color: Theme.textSecondary
        }
    }
}
