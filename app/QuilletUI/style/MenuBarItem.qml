import QtQuick
import QtQuick.Controls.Fusion as Stock
import QtQuick.Controls.Fusion.impl

Stock.MenuBarItem {
    id: control

    // For a screen reader: the title without the "&" that marks its mnemonic ("&&" reads as one
    // "&").
    Accessible.name: control.text.replace(/&(.)/g, "$1")

    contentItem: PlainLabel {
        horizontalAlignment: Text.AlignLeft
        text: control.text
        font: control.font
        color: control.down || control.highlighted ? Fusion.highlightedText(control.palette) : control.palette.text
    }
}
