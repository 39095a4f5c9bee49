import QtQuick
import QuilletUI

// The heading of one feed section: its title and the reason it is suggested, both shown as the
// server wrote them.
Column {
    id: root

    required property string title
    required property string reason

    spacing: 4

    Text {
        objectName: "title"
        textFormat: Text.PlainText
        width: root.width
        text: root.title
        // A heading for a screen reader, the reason below it read as text.
        Accessible.role: Accessible.Heading
        Accessible.name: text
        font.pixelSize: 17
        font.bold: true
        color: Theme.cloud
        wrapMode: Text.Wrap
    }

    Text {
        objectName: "reason"
        textFormat: Text.PlainText
        width: root.width
        text: root.reason
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: 10
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
