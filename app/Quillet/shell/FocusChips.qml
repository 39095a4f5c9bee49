pragma ComponentBehavior: Bound
import QtQuick
import Quillet
import QuilletUI

// The active filters of the focus, one chip per value, with "Clear Focus"; nothing while the
// focus filters nothing.
Item {
    id: strip

    required property FocusChipsModel chips

    visible: chips.filtered
    implicitHeight: visible ? row.implicitHeight + 12 : 0
    implicitWidth: row.implicitWidth + 40

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: clear.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        clip: true

        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: SymbolGlyphs.glyph("line.3.horizontal.decrease.circle.fill")
            font.pixelSize: 13
            color: Theme.accent
        }

        Repeater {
            model: strip.chips.chips
            delegate: Rectangle {
                id: chip
                objectName: "focusChip"
                required property string modelData
                property alias text: label.text
                anchors.verticalCenter: parent.verticalCenter
                width: label.implicitWidth + 16
                height: label.implicitHeight + 6
                radius: height / 2
                color: Theme.surfaceRaised

                Text {
                    id: label
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: chip.modelData
                    font.pixelSize: 10
                    color: Theme.cloud
                }
            }
        }
    }

    Text {
        id: clear
        objectName: "clearFocus"
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Clear Focus")
        font.pixelSize: 10
        color: Theme.gold

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: strip.chips.clear()
        }
    }
}
