import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Fusion as Stock
import QtQuick.Controls.Fusion.impl

// An entry too long for its menu is shortened at its end; while it is highlighted (under the
// pointer or chosen with the arrow keys) a tip shows it whole, so that entries shortened to the
// same text (two servers, three playlists named alike) can be told apart.
Stock.MenuItem {
    id: control

    T.ToolTip.visible: control.highlighted && label.truncated
    T.ToolTip.delay: 300
    // The text as shown: "&&" is one "&", a single "&" only marks the mnemonic.
    T.ToolTip.text: control.text.replace(/&(.)/g, "$1")

    contentItem: PlainLabel {
        id: label
        readonly property real arrowPadding: control.subMenu && control.arrow ? control.arrow.width + control.spacing : 0
        readonly property real indicatorPadding: control.checkable && control.indicator ? control.indicator.width + control.spacing : 0
        leftPadding: !control.mirrored ? indicatorPadding : arrowPadding
        rightPadding: control.mirrored ? indicatorPadding : arrowPadding
        horizontalAlignment: Text.AlignLeft
        text: control.text
        font: control.font
        color: control.down || control.highlighted ? Fusion.highlightedText(control.palette) : control.palette.text
    }
}
