pragma ComponentBehavior: Bound
import QtQuick
import QuilletUI

// A square picture tile: the largest square that fits, the picture scaled to fill it and cropped,
// the corners rounded. Until the picture of the current url has loaded (and when there is none or
// it fails) the tile shows its placeholder. The picture comes already cropped and rounded
// (ArtworkImages): a tile draws no mask and no layer of its own, so grids of many stay light.
Item {
    id: root

    required property url url
    required property real cornerRadius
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
            source: ArtworkImages.source(root.url, root.cornerRadius, tile.width)
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            opacity: root.showsPicture ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        }
    }
}
