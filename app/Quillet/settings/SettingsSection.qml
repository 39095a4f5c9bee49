import QtQuick
import QtQuick.Layouts
import QuilletUI

// One group of a settings form: an optional header above a rounded card holding the rows.
ColumnLayout {
    id: section

    property string header: ""
    default property alias rows: body.data

    Layout.fillWidth: true
    spacing: 6

    Text {
        textFormat: Text.PlainText
        visible: section.header !== ""
        text: section.header
        color: Theme.textSecondary
        font.pixelSize: 12
        font.weight: Font.DemiBold
        Layout.leftMargin: 4
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 20
        radius: 8
        color: Theme.slate
        ColumnLayout {
            id: body
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
        }
    }
}
