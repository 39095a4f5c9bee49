pragma ComponentBehavior: Bound
import QtQuick
import Quillet
import QuilletUI

// The active filters of the focus, one chip per value, with "Clear Focus"; nothing while the
// focus filters nothing. Chips that do not fit beside "Clear Focus" go to further lines, and a
// chip wider than a whole line is shortened: every filter stays in view.
Item {
    id: strip

    required property FocusChipsModel chips

    visible: chips.filtered
    implicitHeight: visible ? Math.max(flow.implicitHeight, clear.implicitHeight) + 12 : 0
    implicitWidth: flow.implicitWidth + clear.implicitWidth + 52

    // The chips' text; the glyph before them is as tall as a chip.
    FontMetrics {
        id: chipFont
        font.pixelSize: 10
    }
    readonly property real chipHeight: Math.ceil(chipFont.height) + 6

    Flow {
        id: flow
        anchors.left: parent.left
        anchors.right: clear.left
        anchors.leftMargin: 20
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Text {
            id: glyph
            textFormat: Text.PlainText
            height: strip.chipHeight
            verticalAlignment: Text.AlignVCenter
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
                width: Math.min(label.implicitWidth + 16, flow.width)
                height: strip.chipHeight
                radius: height / 2
                color: Theme.surfaceRaised

                Text {
                    id: label
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, chip.width - 16)
                    text: chip.modelData
                    font: chipFont.font
                    color: Theme.cloud
                    elide: Text.ElideRight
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
