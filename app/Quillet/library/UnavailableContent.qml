import QtQuick
import QuilletUI

// A page's placeholder for content that is not there: a large symbol, a title and an optional
// description, centred.
Column {
    id: root

    required property string symbol
    required property string title
    property string description: ""

    spacing: 8
    padding: 20

    Text {
        textFormat: Text.PlainText
        anchors.horizontalCenter: parent.horizontalCenter
        text: SymbolGlyphs.glyph(root.symbol)
        font.pixelSize: 40
        color: Theme.textSecondary
    }
    Text {
        objectName: "title"
        textFormat: Text.PlainText
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.title
        // Read by a screen reader, as the description below.
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: 17
        font.bold: true
        color: Theme.cloud
    }
    Text {
        objectName: "description"
        textFormat: Text.PlainText
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.description.length > 0
        text: root.description
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: 13
        color: Theme.textSecondary
    }
}
