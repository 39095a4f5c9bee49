import QtQuick
import QuilletUI

// The ring around the control that has the keyboard focus: put it inside the control, shown while
// the control's focus came from the keyboard (its visual focus).
Rectangle {
    anchors.fill: parent
    anchors.margins: -3
    radius: 6
    color: "transparent"
    border.color: Theme.accent
    border.width: 2
}
