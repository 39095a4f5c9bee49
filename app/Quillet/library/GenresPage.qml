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

    delegate: Item {
        id: row

        required property string name
        required property string counts
        required property int index

        width: list.width
        height: 32

        Rectangle {
            anchors.fill: parent
            color: hover.hovered ? Theme.surfaceRaised : (row.index % 2 ? Theme.surface : "transparent")
        }
        HoverHandler {
            id: hover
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
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: list.openGenre(row.name)
        }
    }
}
