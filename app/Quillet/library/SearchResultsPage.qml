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
            // The artists' round portraits in a row that scrolls sideways: one stop of the Tab
            // chain, Left and Right move between them, Return, Enter or Space opens one.
            ListView {
                id: strip
                objectName: "artists"
                visible: root.page.artists.count > 0
                width: stack.width
                height: 4 + 110 + 6 + 16 + 12
                leftMargin: 4
                rightMargin: 4
                orientation: ListView.Horizontal
                spacing: 18
                clip: true
                model: root.page.artists
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: count > 0
                highlightFollowsCurrentItem: true
                highlightMoveDuration: 0
                ScrollBar.horizontal: ScrollBar {
                    policy: artistsWheel.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
                RowWheel {
                    id: artistsWheel
                    row: strip
                    step: 138
                }
                // The keys come with the first entry current when none is.
                onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
                Keys.onPressed: event => {
                    if (event.key !== Qt.Key_Home && event.key !== Qt.Key_End) return
                    currentIndex = event.key === Qt.Key_Home ? 0 : count - 1
                    event.accepted = true
                }

                delegate: Column {
                    id: artist
                    required property int index
                    required property var artistId
                    required property string name
                    required property string artworkUrl
                    objectName: "artistEntry"
                    width: 120
                    topPadding: 4
                    spacing: 6
                    focus: ListView.isCurrentItem
                    onActiveFocusChanged: if (activeFocus) strip.currentIndex = index

                    Accessible.role: Accessible.Link
                    Accessible.name: artist.name
                    Accessible.focusable: true
                    // The link's press action (Qt lists it for a link).
                    function accessiblePressAction() {
                        root.artistOpened(artist.artistId)
                    }
                    Keys.onPressed: event => {
                        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter
                                && event.key !== Qt.Key_Space) return
                        root.artistOpened(artist.artistId)
                        event.accepted = true
                    }
                    TapHandler {
                        onTapped: root.artistOpened(artist.artistId)
                    }

                    ArtworkView {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 110
                        height: 110
                        url: artist.artworkUrl
                        cornerRadius: 999

                        FocusRing {
                            anchors.margins: -4
                            radius: width / 2
                            visible: artist.activeFocus
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: 120
                        height: 16
                        horizontalAlignment: Text.AlignHCenter
                        text: artist.name
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 12
                        color: Theme.cloud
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
                flickable: scroll.contentItem as Flickable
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
                flickable: scroll.contentItem as Flickable
                rows: root.page.tracks
            }
        }
    }
}
