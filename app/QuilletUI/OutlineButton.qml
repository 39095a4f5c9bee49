import QtQuick
import QtQuick.Templates as T
import QuilletUI

// The secondary action button: gold text in a thin gold capsule outline.
T.Button {
    id: control

    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    font.pixelSize: 14
    font.weight: Font.DemiBold
    opacity: down ? 0.7 : 1

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: Theme.gold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.withOpacity(Theme.gold, 0.6)
    }

    FocusRing {
        visible: control.visualFocus
        radius: height / 2
    }
}
