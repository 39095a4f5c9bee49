pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The search results: artists as a strip of round portraits, albums as a grid, tracks as a
// list, each only when something matched; a placeholder naming the text when nothing did. All
// state lives in `page`; the window sets its text as the user types.
Item {
    id: root

    required property SearchResultsModel page
    readonly property string title: qsTr("Search")

    signal artistOpened(var artistId)
    signal albumOpened(var albumId)

    Component.onCompleted: page.refresh()

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Column {
            id: stack
            objectName: "content"
            visible: root.page.hasResult
            x: 24
            width: scroll.availableWidth - 48
            topPadding: 24
            bottomPadding: 24
            spacing: 20

            Column {
                objectName: "noResults"
                visible: root.page.noResults
                width: stack.width
                topPadding: 80
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("No Results for “%1”").arg(root.page.text)
                    font.pixelSize: 17
                    font.bold: true
                    color: Theme.cloud
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Check the spelling or try a new search.")
                    font.pixelSize: 13
                    color: Theme.textSecondary
                }
            }

            Text {
                objectName: "artistsHeading"
                textFormat: Text.PlainText
                visible: root.page.artists.count > 0
                text: qsTr("Artists")
                font.pixelSize: 17
                font.bold: true
                color: Theme.cloud
            }
            ScrollView {
                objectName: "artists"
                visible: root.page.artists.count > 0
                width: stack.width
                height: strip.implicitHeight + 12
                contentWidth: strip.implicitWidth
                Row {
                    id: strip
                    spacing: 18
                    Repeater {
                        model: root.page.artists
                        delegate: Column {
                            id: artist
                            required property var artistId
                            required property string name
                            required property string artworkUrl
                            objectName: "artistEntry"
                            TapHandler { onTapped: root.artistOpened(artist.artistId) }
                            ArtworkView {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 110
                                height: 110
                                url: artist.artworkUrl
                                cornerRadius: 999
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: 120
                                horizontalAlignment: Text.AlignHCenter
                                text: artist.name
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 12
                                color: Theme.cloud
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "albumsHeading"
                textFormat: Text.PlainText
                visible: root.page.albums.count > 0
                text: qsTr("Albums")
                font.pixelSize: 17
                font.bold: true
                color: Theme.cloud
            }
            AlbumCardGrid {
                objectName: "albums"
                visible: root.page.albums.count > 0
                width: stack.width
                albums: root.page.albums
                minColumn: 150
                maxColumn: 200
                columnSpacing: 18
                rowSpacing: 18
                onOpenAlbum: albumId => root.albumOpened(albumId)
            }

            Text {
                objectName: "tracksHeading"
                textFormat: Text.PlainText
                visible: root.page.tracks.count > 0
                text: qsTr("Tracks")
                font.pixelSize: 17
                font.bold: true
                color: Theme.cloud
            }
            TrackList {
                objectName: "tracks"
                visible: root.page.tracks.count > 0
                width: stack.width
                height: implicitHeight
                rows: root.page.tracks
            }
        }
    }
}
