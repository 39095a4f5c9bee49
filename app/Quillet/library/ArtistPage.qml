pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The page of one artist: round portrait, name and counts, the about card, the artist's own
// albums and their tracks on other albums. Empty until loaded and after a failed load. All
// state lives in `page`; the page reloads when shown and when the library changes.
Item {
    id: root

    required property ArtistPageModel page
    // The app model's change signals (libraryVersionChanged); none in isolation.
    property QtObject changes: null
    readonly property string title: page.title

    signal albumOpened(var albumId)

    Component.onCompleted: page.refresh()
    Connections {
        target: root.changes
        ignoreUnknownSignals: true
        function onLibraryVersionChanged() { root.page.refresh() }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Column {
            id: stack
            objectName: "content"
            visible: root.page.loaded
            x: 24
            width: scroll.availableWidth - 48
            topPadding: 24
            bottomPadding: 24
            spacing: 20

            Row {
                id: header
                spacing: 20
                ArtworkView {
                    id: portrait
                    objectName: "portrait"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 140
                    height: 140
                    url: root.page.portraitUrl
                    cornerRadius: 999
                }
                // The rest of the page's width: a long name takes two lines, then is shortened.
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: stack.width - portrait.width - header.spacing
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("ARTIST")
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                    Text {
                        objectName: "name"
                        textFormat: Text.PlainText
                        width: parent.width
                        text: root.page.name
                        font.pixelSize: 30
                        font.bold: true
                        color: Theme.cloud
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "counts"
                        textFormat: Text.PlainText
                        width: parent.width
                        elide: Text.ElideRight
                        text: root.page.counts
                        font.pixelSize: 13
                        color: Theme.textSecondary
                    }
                }
            }

            ArtistAboutSection {
                width: stack.width
                about: root.page.about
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
                minColumn: 160
                maxColumn: 220
                columnSpacing: 20
                rowSpacing: 22
                onOpenAlbum: albumId => root.albumOpened(albumId)
            }

            Text {
                objectName: "appearsOnHeading"
                textFormat: Text.PlainText
                visible: root.page.appearsOn.count > 0
                text: qsTr("Appears On")
                font.pixelSize: 17
                font.bold: true
                color: Theme.cloud
            }
            TrackList {
                objectName: "appearsOn"
                visible: root.page.appearsOn.count > 0
                width: stack.width
                height: implicitHeight
                flickable: scroll.contentItem as Flickable
                rows: root.page.appearsOn
            }
        }
    }
}
