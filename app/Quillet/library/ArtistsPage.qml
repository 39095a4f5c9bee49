pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The artists page: every artist as a round portrait with name and count, as many columns of 140
// to 180 points as fit; a click opens the artist (`openArtist`). `app` is the app model (or
// anything with its change signals): the page refreshes when shown and when the library version
// changes.
GridView {
    id: grid

    required property ArtistsPageModel artistsPage
    required property QtObject app

    readonly property string title: qsTr("Artists")
    readonly property string subtitle: artistsPage.subtitle
    readonly property int columns: Math.max(1, Math.floor((width - 40 + 20) / (140 + 20)))
    readonly property real cellContentWidth: Math.max(
        0, Math.min(180, (width - 40 - (columns - 1) * 20) / columns))

    signal openArtist(var artistId)

    Component.onCompleted: artistsPage.refresh()

    Connections {
        target: grid.app
        ignoreUnknownSignals: true
        function onLibraryVersionChanged() { grid.artistsPage.refresh() }
    }

    clip: true
    model: artistsPage.artists
    reuseItems: true
    cellWidth: cellContentWidth + 20
    cellHeight: cellContentWidth + 8 + 16 + 8 + 14 + 22
    leftMargin: Math.max(0, (width - columns * cellWidth) / 2)
    topMargin: 9
    bottomMargin: 9
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    delegate: Item {
        id: cell

        required property var artistId
        required property string name
        required property url artworkUrl
        required property string count

        width: grid.cellWidth
        height: grid.cellHeight

        Column {
            anchors.centerIn: parent
            width: grid.cellContentWidth
            spacing: 8

            ArtworkView {
                objectName: "portrait"
                width: parent.width
                height: width
                url: cell.artworkUrl
                cornerRadius: 999
            }
            Text {
                objectName: "artistName"
                textFormat: Text.PlainText
                width: parent.width
                height: 16
                horizontalAlignment: Text.AlignHCenter
                text: cell.name
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Theme.cloud
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "artistCount"
                textFormat: Text.PlainText
                width: parent.width
                height: 14
                horizontalAlignment: Text.AlignHCenter
                text: cell.count
                font.pixelSize: 10
                color: Theme.textSecondary
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: grid.openArtist(cell.artistId)
        }
    }
}
