pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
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

            Item {
                id: mosaic
                anchors.fill: parent
                visible: false

                LinearGradient {
                    objectName: "gradientTile"
                    anchors.fill: parent
                    visible: root.mosaicKind === "gradient"
                    opacity: 0.4
                    start: Qt.point(0, 0)
                    end: Qt.point(width, height)
                    gradient: GoldGradient {}
                }

                ArtworkView {
                    objectName: "singlePicture"
                    anchors.fill: parent
                    visible: root.mosaicKind === "single"
                    url: root.mosaicKind === "single" ? root.artworkUrls[0] : ""
                    cornerRadius: 0
                }

                // Placed by hand: positioners skip children that are not visible, and the
                // mosaic is drawn only through its rounded mask.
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
                            cornerRadius: 0
                        }
                    }
                }
            }

            Rectangle {
                id: corners
                anchors.fill: parent
                radius: 12
                visible: false
            }

            DropShadow {
                anchors.fill: parent
                source: rounded
                color: Qt.rgba(0, 0, 0, 0.45)
                radius: 8
                verticalOffset: 4
                horizontalOffset: 0
            }

            OpacityMask {
                id: rounded
                anchors.fill: parent
                source: mosaic
                maskSource: corners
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

                    Rectangle {
                        id: circle
                        anchors.fill: parent
                        radius: width / 2
                        visible: false
                    }

                    LinearGradient {
                        anchors.fill: parent
                        source: circle
                        start: Qt.point(0, 0)
                        end: Qt.point(width, height)
                        gradient: GoldGradient {}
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
                Keys.onMenuPressed: menu.popup(coverButton, 0, coverButton.height)
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier) {
                        menu.popup(coverButton, 0, coverButton.height)
                        event.accepted = true
                    }
                }
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton)
                        menu.popup()
                    else
                        root.playRequested()
                }
                // The button's press action (Qt lists it for a button).
                function accessiblePressAction() {
                    root.playRequested()
                }
            }
            FocusRing { visible: coverButton.activeFocus }

            Menu {
                id: menu
                objectName: "menu"

                MenuItem {
                    text: qsTr("Play")
                    onTriggered: root.playRequested()
                }
            }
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

    // The "Shuffle" item lives in the menu only while a shuffle is offered.
    property MenuItem shuffleItem: MenuItem {
        text: qsTr("Shuffle")
        onTriggered: root.shuffleRequested()
    }

    function placeShuffleItem() {
        const placed = menu.count > 1
        if (root.shuffleOffered && !placed)
            menu.addItem(root.shuffleItem)
        else if (!root.shuffleOffered && placed)
            menu.takeItem(1)
    }

    onShuffleOfferedChanged: placeShuffleItem()
    Component.onCompleted: placeShuffleItem()
}
