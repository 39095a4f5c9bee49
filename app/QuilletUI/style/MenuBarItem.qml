import QtQuick
import QtQuick.Controls.Fusion as Stock
import QtQuick.Controls.Fusion.impl

Stock.MenuBarItem {
    id: control

    // For a screen reader: the title without the "&" that marks its mnemonic ("&&" reads as one
    // "&").
    Accessible.name: control.text.replace(/&(.)/g, "$1")
    // Not hovered while its menu is open: the bar lets the title go when the menu closes only
    // when the pointer is not on it, and a menu closed with Escape would leave it lit.
    hoverEnabled: Qt.styleHints.useHoverEffects && !(control.menu && control.menu.visible)

    contentItem: PlainLabel {
        horizontalAlignment: Text.AlignLeft
        text: control.text
        font: control.font
        color: control.down || control.highlighted ? Fusion.highlightedText(control.palette) : control.palette.text
    }
}
