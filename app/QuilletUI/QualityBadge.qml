import QtQuick
import QuilletUI

// The audio quality of a track or album, such as "24/96", in a capsule outline: gold when the
// audio is high resolution, the secondary label colour otherwise.
Item {
    id: root

    required property string text
    required property bool hiRes

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4

    Rectangle {
        objectName: "outline"
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: root.hiRes ? Theme.withOpacity(Theme.accent, 0.7)
                                 : Theme.withOpacity(Theme.secondaryLabel, 0.4)
    }

    Text {
        id: label
        objectName: "label"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: root.text
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: root.hiRes ? Theme.accent : Theme.secondaryLabel
    }
}
