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

    // Tab comes to the current cell; the arrow keys move it, Return or Space opens its artist.
    activeFocusOnTab: true
    keyNavigationEnabled: true
    // Rows that came after the view was made leave it without a current one.
    onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
    Accessible.role: Accessible.List
    Accessible.name: title

    // A link to the artist page in the plain button style: a screen reader reads the name and
    // the count, and its press action opens the artist as a click does.
    delegate: AbstractButton {
        id: cell

        required property var artistId
        required property string name
        required property url artworkUrl
        required property string count

        objectName: "artistCell"
        width: grid.cellWidth
        height: grid.cellHeight
        // Only the current cell holds the keys: Tab goes past the grid, not through each cell.
        focusPolicy: Qt.ClickFocus
        focus: GridView.isCurrentItem
        Accessible.name: cell.name
        Accessible.description: cell.count
        onClicked: grid.openArtist(cell.artistId)
        Keys.onReturnPressed: cell.clicked()
        Keys.onEnterPressed: cell.clicked()
        // Space opens the cell here, not play and pause.
        Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Space
        HoverHandler { cursorShape: Qt.PointingHandCursor }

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

                // The keyboard focus: a ring around the portrait.
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -3
                    visible: cell.activeFocus
                    radius: width / 2
                    color: "transparent"
                    border.color: Theme.accent
                    border.width: 2
                }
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
    }
}
