pragma ComponentBehavior: Bound
import QtQuick
import QuilletUI

// A square picture tile: the largest square that fits, the picture scaled to fill it and cropped,
// the corners rounded (those of `corners`, ArtworkImages.Corner flags: a tile of a mosaic rounds
// those on the mosaic's edge). Until the picture of the current url has loaded (and when there is
// none or it fails) the tile shows its placeholder. The picture comes already cropped and rounded
// (ArtworkImages): a tile draws no mask and no layer of its own, so grids of many stay light.
Item {
    id: root

    required property url url
    required property real cornerRadius
    property int corners: ArtworkImages.AllCorners
    readonly property bool showsPicture: picture.status === Image.Ready

    Item {
        id: tile
        objectName: "tile"
        anchors.centerIn: parent
        width: Math.min(root.width, root.height)
        height: width

        Rectangle {
            objectName: "placeholder"
            anchors.fill: parent
            radius: Math.min(root.cornerRadius, width / 2)
            color: Theme.surfaceRaised
            opacity: root.showsPicture ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

            // The corners left square: the rounded rectangle's corner covered by a square.
            Repeater {
                model: root.cornerRadius > 0 && root.corners !== ArtworkImages.AllCorners
                       ? [ArtworkImages.TopLeft, ArtworkImages.TopRight, ArtworkImages.BottomLeft,
                          ArtworkImages.BottomRight].filter(corner => !(root.corners & corner))
                       : []
                delegate: Rectangle {
                    required property int modelData
                    readonly property bool atRight: modelData === ArtworkImages.TopRight
                                                    || modelData === ArtworkImages.BottomRight
                    readonly property bool atBottom: modelData === ArtworkImages.BottomLeft
                                                     || modelData === ArtworkImages.BottomRight
                    width: Math.min(root.cornerRadius, tile.width / 2)
                    height: width
                    x: atRight ? tile.width - width : 0
                    y: atBottom ? tile.height - height : 0
                    color: Theme.surfaceRaised
                }
            }

            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: "\u266A"
                font.pixelSize: 28
                font.weight: Font.Light
                color: Theme.tertiaryLabel
            }
        }

        Image {
            id: picture
            objectName: "picture"
            anchors.fill: parent
            source: ArtworkImages.source(root.url, root.cornerRadius, tile.width, root.corners)
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            opacity: root.showsPicture ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        }
    }
}
