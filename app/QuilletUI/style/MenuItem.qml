import QtQuick
import QtQuick.Controls.Fusion as Stock
import QtQuick.Controls.Fusion.impl

Stock.MenuItem {
    id: control

    contentItem: PlainLabel {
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
