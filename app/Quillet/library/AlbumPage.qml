pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Quillet
import QuilletUI

// The page of one album: a header with the cover, title, artist, quality and facts, Play,
// Shuffle and the actions menu; the tracks; the credits; similar albums. All state lives in
// `page`; the page reloads when shown and when the library changes.
Item {
    id: root

    required property AlbumPageModel page
    // The app model's change signals (libraryVersionChanged); none in isolation.
    property QtObject changes: null
    readonly property string title: page.title

    signal artistOpened(var artistId)
    signal albumOpened(var albumId)

    Component.onCompleted: page.refresh()
    Connections {
        target: root.changes
        ignoreUnknownSignals: true
        function onLibraryVersionChanged() { root.page.refresh() }
    }

    // The actions menu, made once the album is there (its "Add to Playlist" needs the album's
    // tracks) and dropped when a reload loses the album.
    property Menu actionsMenu: null
    function openActions(button) {
        if (!actionsMenu)
            actionsMenu = actionsMenuComponent.createObject(button)
        actionsMenu.popup()
    }
    Connections {
        target: root.page
        function onChanged() {
            if (!root.page.loaded && root.actionsMenu) {
                root.actionsMenu.destroy()
                root.actionsMenu = null
            }
        }
    }
    Component {
        id: actionsMenuComponent
        Menu {
            objectName: "actionsMenu"
            MenuItem {
                text: qsTr("Play Next")
                onTriggered: root.page.playNext()
            }
            MenuItem {
                text: qsTr("Add to Queue")
                onTriggered: root.page.addToQueue()
            }
            AddToPlaylistMenu {
                playlists: root.page.addToPlaylist
            }
            MenuSeparator {}
            MenuItem {
                text: qsTr("Edit Album Tags…")
                onTriggered: root.page.editTags()
            }
            MenuItem {
                text: qsTr("Find Album Info…")
                onTriggered: root.page.findAlbumInfo()
            }
        }
    }

    BusyIndicator {
        objectName: "progress"
        anchors.centerIn: parent
        visible: !root.page.loaded
        running: visible
    }

    // The cover's blur behind the top of the page, fading out over its lower half.
    ArtworkBackdrop {
        id: backdrop
        objectName: "backdrop"
        visible: false
        width: root.width
        height: 520
        url: root.page.backdropUrl
        intensity: 0.7
    }
    LinearGradient {
        id: fade
        visible: false
        width: root.width
        height: 520
        start: Qt.point(0, 0)
        end: Qt.point(0, height)
        gradient: Gradient {
            GradientStop { position: 0; color: "black" }
            GradientStop { position: 0.5; color: "black" }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    OpacityMask {
        visible: root.page.loaded
        width: root.width
        height: 520
        source: backdrop
        maskSource: fade
    }

    ScrollView {
        id: scroll
        objectName: "content"
        anchors.fill: parent
        visible: root.page.loaded
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Column {
            id: stack
            x: 24
            width: scroll.availableWidth - 48
            topPadding: 24
            bottomPadding: 24
            spacing: 24

            // The cover beside the texts; narrower than 240 when the page is narrow, so that the
            // texts keep the width of their buttons, and above the texts when even a cover of
            // 120 leaves them too little.
            Item {
                id: header
                objectName: "header"
                readonly property real gap: 24
                // As wide as Play, Shuffle and the actions side by side.
                readonly property real textsWidth: playButton.width + shuffleButton.implicitWidth
                                                   + moreButton.implicitWidth + 2 * controls.spacing
                readonly property real besideCover: Math.min(240, stack.width - gap - textsWidth)
                readonly property bool stacked: besideCover < 120
                readonly property real coverSize: stacked ? Math.min(240, stack.width) : besideCover
                width: stack.width
                height: 28 + (stacked ? coverSize + gap + texts.implicitHeight
                                      : Math.max(coverSize, texts.implicitHeight))

                ArtworkView {
                    objectName: "cover"
                    x: 0
                    y: header.stacked ? 28 : header.height - height
                    width: header.coverSize
                    height: header.coverSize
                    url: root.page.coverUrl
                    cornerRadius: 12
                    layer.enabled: true
                    layer.effect: DropShadow {
                        color: Qt.rgba(0, 0, 0, 0.6)
                        radius: 24
                        verticalOffset: 10
                        samples: 49
                    }
                }

                Column {
                    id: texts
                    x: header.stacked ? 0 : header.coverSize + header.gap
                    y: header.height - implicitHeight
                    width: header.width - x
                    spacing: 8

                    Eyebrow { text: qsTr("Album") }
                    // Broken between words; inside a word only when the word alone is wider than
                    // the line.
                    Text {
                        objectName: "albumTitle"
                        textFormat: Text.PlainText
                        // The page's heading for a screen reader.
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        width: parent.width
                        text: root.page.title
                        font.pixelSize: 34
                        font.bold: true
                        color: Theme.cloud
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    // A link to the artist's page: Tab reaches it, Return or Space opens it, and
                    // a screen reader reads it as a link named by the artist.
                    Text {
                        id: artistLink
                        objectName: "artistLink"
                        textFormat: Text.PlainText
                        visible: root.page.hasArtist
                        width: Math.min(implicitWidth, parent.width)
                        text: root.page.artistName
                        font.pixelSize: 15
                        font.underline: activeFocus
                        color: Theme.accent
                        elide: Text.ElideRight
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Link
                        Accessible.name: text
                        Accessible.focusable: true
                        Keys.onReturnPressed: artistLink.open()
                        Keys.onEnterPressed: artistLink.open()
                        Keys.onSpacePressed: artistLink.open()
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        TapHandler { onTapped: artistLink.open() }

                        function open() {
                            root.artistOpened(root.page.artistId)
                        }
                        // The link's press action (Qt lists it for a link).
                        function accessiblePressAction() {
                            open()
                        }
                    }
                    Row {
                        width: parent.width
                        spacing: 8
                        QualityBadge {
                            id: quality
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.page.quality
                            hiRes: root.page.hiRes
                        }
                        Text {
                            objectName: "facts"
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, parent.width - quality.width - parent.spacing)
                            text: root.page.facts
                            font.pixelSize: 12
                            color: Theme.textSecondary
                            elide: Text.ElideRight
                        }
                    }
                    // Play, Shuffle and the actions; a button that no longer fits goes to a line
                    // below.
                    Flow {
                        id: controls
                        objectName: "controls"
                        width: parent.width
                        topPadding: 6
                        spacing: 10
                        GoldButton {
                            id: playButton
                            objectName: "play"
                            text: SymbolGlyphs.glyph("play.fill") + " " + qsTr("Play")
                            // A screen reader reads the name, without the glyph.
                            Accessible.name: qsTr("Play")
                            width: Math.max(70, implicitWidth)
                            onClicked: root.page.play()
                        }
                        OutlineButton {
                            id: shuffleButton
                            objectName: "shuffle"
                            text: SymbolGlyphs.glyph("shuffle") + " " + qsTr("Shuffle")
                            Accessible.name: qsTr("Shuffle")
                            onClicked: root.page.shuffle()
                        }
                        OutlineButton {
                            id: moreButton
                            objectName: "more"
                            text: SymbolGlyphs.glyph("ellipsis")
                            Accessible.name: qsTr("More")
                            onClicked: root.openActions(moreButton)
                        }
                    }
                }
            }

            TrackList {
                objectName: "tracks"
                width: stack.width
                height: implicitHeight
                flickable: scroll.contentItem as Flickable
                rows: root.page.tracks
            }

            Item {
                width: stack.width
                height: credits.height + 6
                AlbumCreditsSection {
                    id: credits
                    y: 6
                    width: parent.width
                    credits: root.page.credits
                    onArtistOpened: artistId => root.artistOpened(artistId)
                }
            }

            Column {
                objectName: "similar"
                visible: root.page.similar.count > 0
                width: stack.width
                topPadding: 10
                spacing: 10
                Eyebrow { text: qsTr("More like this") }
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Similar albums")
                    font.pixelSize: 15
                    font.bold: true
                    color: Theme.cloud
                }
                AlbumRow {
                    width: parent.width
                    height: implicitHeight
                    albums: root.page.similar
                    onOpenAlbum: albumId => root.albumOpened(albumId)
                }
            }
        }
    }
}
