pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import QuilletUI

// A square picture tile: the largest square that fits, the picture scaled to fill it and cropped,
// the corners rounded. Until the picture of the current url has loaded (and when there is none or
// it fails) the tile shows its placeholder.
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
            id: corners
            anchors.fill: parent
            radius: root.cornerRadius
            visible: false
        }

        OpacityMask {
            anchors.fill: parent
            source: content
            maskSource: corners
        }
    }

    Item {
        id: content
        anchors.fill: tile
        visible: false

        Rectangle {
            objectName: "placeholder"
            anchors.fill: parent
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
            source: root.url
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            opacity: root.showsPicture ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        }
    }
}
