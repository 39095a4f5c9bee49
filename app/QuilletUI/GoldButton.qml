import QtQuick
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects
import QuilletUI

// The primary action button: ink text on a gold capsule.
T.Button {
    id: control

    leftPadding: 18
    rightPadding: 18
    topPadding: 9
    bottomPadding: 9
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    font.pixelSize: 14
    font.weight: Font.DemiBold
    // Disabled: dimmed, so that it does not read as the action to take.
    opacity: !enabled ? 0.35 : down ? 0.8 : 1

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: Theme.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Item {
        Rectangle {
            id: capsule
            anchors.fill: parent
            radius: height / 2
            visible: false
        }
        LinearGradient {
            anchors.fill: parent
            source: capsule
            start: Qt.point(0, 0)
            end: Qt.point(width, height)
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.goldGradientStart }
                GradientStop { position: 0.5; color: Theme.gold }
                GradientStop { position: 1; color: Theme.goldGradientEnd }
            }
        }
    }

    FocusRing {
        visible: control.visualFocus
        radius: height / 2
    }
}
