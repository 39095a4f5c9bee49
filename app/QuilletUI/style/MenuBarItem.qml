import QtQuick
import QtQuick.Controls.Fusion as Stock
import QtQuick.Controls.Fusion.impl

Stock.MenuBarItem {
    id: control

    contentItem: PlainLabel {
        horizontalAlignment: Text.AlignLeft
        text: control.text
        font: control.font
        color: control.down || control.highlighted ? Fusion.highlightedText(control.palette) : control.palette.text
    }
}
