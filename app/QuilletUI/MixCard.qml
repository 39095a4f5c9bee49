pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QuilletUI

// The card of one mix of the feed: a square artwork mosaic with the title and a play badge over
// it, the subtitle and the track count below. A click anywhere on the cover plays the mix; a
// secondary click opens a menu with "Play" and, when offered, "Shuffle". The properties are those
// of a FeedLoader's mixes role.
Item {
    id: root

    required property string title
    required property string subtitle
    required property int trackCount
    // One to four resolved picture addresses, or none.
    required property var artworkUrls
    property bool shuffleOffered: false
    // Which mosaic shows: "gradient" without pictures, "single" for one to three (the first),
    // "grid" for four.
    readonly property string mosaicKind: artworkUrls.length === 0 ? "gradient"
                                         : artworkUrls.length < 4 ? "single" : "grid"

    signal playRequested()
    signal shuffleRequested()

    implicitWidth: 190
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: root.width
        spacing: 6

        Item {
            id: cover
            objectName: "cover"
            width: column.width
            height: width

            // The shadow of the rounded mosaic (black at 0.45, blurred by 8, 4 points down), as
            // faint as the mosaic is opaque.
            CardShadow {
                objectName: "coverShadow"
                blur: 8
                drop: 4
                opacity: 0.45 * (root.mosaicKind === "gradient" ? gradientTile.opacity : 1)
            }

            // The mosaic inside a rounded square of corner radius 12: its pictures come with
            // their corners already rounded (ArtworkImages), no mask over them.
            Item {
                id: mosaic
                anchors.fill: parent

                Image {
                    id: gradientTile
                    objectName: "gradientTile"
                    anchors.fill: parent
                    visible: root.mosaicKind === "gradient"
                    opacity: 0.4
                    source: visible ? ArtworkImages.source(
                                          Qt.resolvedUrl("images/gold-tile.png"), 12, width)
                                    : ""
                    asynchronous: true
                }

                ArtworkView {
                    objectName: "singlePicture"
                    anchors.fill: parent
                    visible: root.mosaicKind === "single"
                    url: root.mosaicKind === "single" ? root.artworkUrls[0] : ""
                    cornerRadius: 12
                }

                // Placed by hand: positioners skip children that are not visible. Each picture
                // rounds its corner on the mosaic's edge.
                Item {
                    objectName: "mosaicGrid"
                    anchors.fill: parent
                    visible: root.mosaicKind === "grid"

                    Repeater {
                        model: root.mosaicKind === "grid" ? root.artworkUrls.slice(0, 4) : []
                        delegate: ArtworkView {
                            required property url modelData
                            required property int index
                            x: (index % 2) * width
                            y: Math.floor(index / 2) * height
                            width: mosaic.width / 2
                            height: mosaic.height / 2
                            url: modelData
                            cornerRadius: 12
                            corners: [ArtworkImages.TopLeft, ArtworkImages.TopRight,
                                      ArtworkImages.BottomLeft, ArtworkImages.BottomRight][index]
                        }
                    }
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: 12
                gradient: Gradient {
                    GradientStop { position: 0.5; color: "transparent" }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.75) }
                }
            }

            Row {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 10
                spacing: 8

                Text {
                    objectName: "title"
                    textFormat: Text.PlainText
                    anchors.bottom: parent.bottom
                    width: parent.width - badge.width - parent.spacing
                    text: root.title
                    font.pixelSize: 13
                    font.bold: true
                    color: "white"
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }

                Item {
                    id: badge
                    objectName: "playBadge"
                    width: 34
                    height: 34

                    GoldCircle {
                        anchors.fill: parent
                    }

                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: SymbolGlyphs.glyph("play.fill")
                        font.pixelSize: 14
                        font.bold: true
                        color: Theme.ink
                    }
                }
            }

            // The card's button: Tab reaches it, Return or Space plays the mix, the menu key or
            // Shift+F10 opens its menu; a screen reader reads the title with the subtitle and the
            // track count, and its press action plays.
            MouseArea {
                id: coverButton
                objectName: "coverButton"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                cursorShape: Qt.PointingHandCursor
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: root.title
                Accessible.description: root.subtitle + " · " + trackCountText.text
                Accessible.focusable: true
                Keys.onReturnPressed: root.playRequested()
                Keys.onEnterPressed: root.playRequested()
                Keys.onSpacePressed: root.playRequested()
                Keys.onMenuPressed: root.openMenu(coverButton)
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier) {
                        root.openMenu(coverButton)
                        event.accepted = true
                    }
                }
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton)
                        root.openMenu()
                    else
                        root.playRequested()
                }
                // The button's press action (Qt lists it for a button).
                function accessiblePressAction() {
                    root.playRequested()
                }
            }
            FocusRing { visible: coverButton.activeFocus }
        }

        Text {
            objectName: "subtitle"
            textFormat: Text.PlainText
            width: column.width
            text: root.subtitle
            font.pixelSize: 10
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        Text {
            id: trackCountText
            objectName: "trackCount"
            textFormat: Text.PlainText
            width: column.width
            text: qsTr("%1 tracks").arg(root.trackCount)
            font.pixelSize: 10
            color: Theme.withOpacity(Theme.textSecondary, 0.8)
        }
    }

    // The menu, made on the first secondary click only: a row of cards stays light.
    property Menu menu: null
    // Opens the menu where the pointer is, or below `button` when the keys ask for it.
    function openMenu(button) {
        if (!root.menu)
            root.menu = menuComponent.createObject(root)
        if (button)
            root.menu.popup(button, 0, button.height)
        else
            root.menu.popup()
    }

    Component {
        id: menuComponent
        Menu {
            id: menu
            objectName: "menu"

            MenuItem {
                text: qsTr("Play")
                onTriggered: root.playRequested()
            }

            // The "Shuffle" item lives in the menu only while a shuffle is offered.
            property MenuItem shuffleItem: MenuItem {
                text: qsTr("Shuffle")
                onTriggered: root.shuffleRequested()
            }
            function placeShuffleItem() {
                const placed = menu.count > 1
                if (root.shuffleOffered && !placed)
                    menu.addItem(menu.shuffleItem)
                else if (!root.shuffleOffered && placed)
                    menu.takeItem(1)
            }
            Connections {
                target: root
                function onShuffleOfferedChanged() { menu.placeShuffleItem() }
            }
            Component.onCompleted: placeShuffleItem()
        }
    }
}
