pragma ComponentBehavior: Bound
import QtQuick
import Quillet
import QuilletUI

// The signal-path popover's content: the selected zone's signal path on the shared card, or a
// note before anything played, and for this computer's own zone the player's last error; each
// text read by a screen reader.
Rectangle {
    id: root

    required property SignalPathViewModel path

    implicitWidth: 360
    implicitHeight: column.implicitHeight
    color: Theme.ink

    Column {
        id: column
        width: parent.width
        spacing: 10

        SignalPathCard {
            objectName: "card"
            visible: root.path.hasPath
            width: parent.width
            bitPerfect: root.path.card.bitPerfect ?? false
            stages: root.path.card.stages ?? []
            reasons: root.path.card.reasons ?? []
        }
        Text {
            objectName: "note"
            textFormat: Text.PlainText
            visible: !root.path.hasPath
            width: parent.width
            padding: 20
            text: qsTr("Start playback to see the signal path.")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.textSecondary
            wrapMode: Text.WordWrap
        }
        Row {
            objectName: "error"
            visible: root.path.showsError
            leftPadding: 20
            rightPadding: 20
            spacing: 6
            Text {
                textFormat: Text.PlainText
                text: PlayerGlyphs.glyph("xmark.octagon")
                color: Theme.warn
                font.pixelSize: 11
            }
            Text {
                objectName: "errorText"
                textFormat: Text.PlainText
                width: root.width - 60
                text: root.path.errorText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.warn
                font.pixelSize: 11
                wrapMode: Text.WordWrap
            }
        }
    }
}
