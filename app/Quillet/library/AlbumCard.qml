import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Quillet
import QuilletUI

// The one view of an album in the library pages: cover, title, artist and quality badge. A click
// opens the album (`openAlbum`); hovering shows a play button on the cover; a secondary click
// opens the context menu, whose entries and actions come from `albums`. The other properties are
// the roles of an AlbumListModel row. Its height follows its width: the square cover and two
// lines of text.
//
// For the keyboard and assistive technology the card is a link named by the album's title and
// artist: focused (by its view's arrow keys, or a click) it opens with Return, Enter or Space and
// its menu with the menu key or Shift+F10, and its press action opens it too.
FocusScope {
    id: card

    required property AlbumListModel albums
    required property var albumId
    required property string title
    required property string artistName
    required property url artworkUrl
    required property string quality
    required property bool hiRes

    // Hovered, and still under the pointer where the hover handler last saw it. A view that moves
    // its cards under a pointer that stays, several notches of the wheel in one frame, does not
    // always tell the card that the pointer left: it would show its play button beside the one
    // of the card now under the pointer.
    readonly property bool hover: {
        if (!hoverHandler.hovered)
            return false
        // Read so that the test is made again as any view around the card scrolls.
        for (let item = card.parent; item; item = item.parent) {
            if (item.contentY !== undefined)
                void (item.contentX + item.contentY)
        }
        const at = card.mapFromItem(null, hoverHandler.point.scenePosition)
        return at.x >= 0 && at.y >= 0 && at.x < card.width && at.y < card.height
    }
    // The two text lines under the cover, with their gaps.
    readonly property real textHeight: 6 + 16 + 6 + 16

    signal openAlbum(var albumId)

    implicitWidth: 170
    implicitHeight: width + textHeight

    function openMenu() {
        menuLoader.active = true
        menuLoader.item.popup()
    }

    HoverHandler {
        id: hoverHandler
    }

    MouseArea {
        id: button
        objectName: "cardButton"
        anchors.fill: parent
        focus: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onPressed: button.forceActiveFocus(Qt.MouseFocusReason)
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                card.openMenu()
            else
                card.openAlbum(card.albumId)
        }

        Accessible.role: Accessible.Link
        Accessible.name: card.title + " \u2014 " + card.artistName
        Accessible.focusable: true
        // The link's press action (Qt lists it for a link).
        function accessiblePressAction() {
            card.openAlbum(card.albumId)
        }
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                    || event.key === Qt.Key_Space) {
                card.openAlbum(card.albumId)
            } else if (event.key === Qt.Key_Menu
                       || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier)) {
                card.openMenu()
            } else {
                return
            }
            event.accepted = true
        }
    }

    Column {
        width: card.width
        spacing: 6

        Item {
            id: cover
            objectName: "cover"
            width: card.width
            height: width

            CardShadow {
                objectName: "coverShadow"
                raised: card.hover
            }

            FocusRing {
                objectName: "focusRing"
                anchors.margins: -4
                radius: 15
                visible: button.activeFocus
            }

            ArtworkView {
                anchors.fill: parent
                url: card.artworkUrl
                cornerRadius: 12
            }

            Item {
                id: playButton
                objectName: "playButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                width: 34
                height: 34
                visible: card.hover

                // Drawn only while hovered: the cards out of the pointer's way stay light.
                Loader {
                    anchors.fill: parent
                    active: card.hover
                    sourceComponent: Item {
                        Rectangle {
                            id: circle
                            anchors.fill: parent
                            radius: width / 2
                            visible: false
                        }

                        DropShadow {
                            anchors.fill: parent
                            source: circle
                            cached: true
                            color: Qt.rgba(0, 0, 0, 0.5)
                            radius: 6
                            samples: 13
                            horizontalOffset: 0
                            verticalOffset: 2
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

                MouseArea {
                    id: playArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.albums.play(card.albumId)
                }

                ToolTip.visible: playArea.containsMouse
                ToolTip.delay: 600
                ToolTip.text: qsTr("Play album")
            }
        }

        Text {
            objectName: "title"
            textFormat: Text.PlainText
            width: card.width
            height: 16
            text: card.title
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.cloud
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Item {
            width: card.width
            height: 16

            Text {
                objectName: "artist"
                textFormat: Text.PlainText
                anchors.left: parent.left
                anchors.right: badge.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: card.artistName
                font.pixelSize: 10
                color: Theme.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            QualityBadge {
                id: badge
                objectName: "qualityBadge"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: card.quality
                hiRes: card.hiRes
            }
        }
    }

    // Made on the first secondary click only: a grid of thousands of cards stays light.
    Loader {
        id: menuLoader
        active: false
        sourceComponent: Menu {
            id: menu
            objectName: "albumMenu"

            Component.onCompleted: {
                for (const entry of card.albums.menuEntries) {
                    if (entry.separator)
                        menu.addItem(separator.createObject(menu.contentItem))
                    else
                        menu.addItem(entryItem.createObject(menu.contentItem, { text: entry.text,
                                                                    entryAction: entry.action }))
                }
            }
        }
    }

    Component {
        id: separator
        MenuSeparator {}
    }

    Component {
        id: entryItem
        MenuItem {
            property string entryAction
            onTriggered: card.albums.trigger(entryAction, card.albumId)
        }
    }
}
