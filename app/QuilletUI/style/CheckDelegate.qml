import QtQuick
import QtQuick.Controls.Fusion as Stock
import QtQuick.Controls.Fusion.impl

Stock.CheckDelegate {
    id: control

    contentItem: PlainLabel {
        leftPadding: control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: !control.mirrored ? control.indicator.width + control.spacing : 0
        horizontalAlignment: Text.AlignLeft
        text: control.text
        font: control.font
        color: control.highlighted ? Fusion.highlightedText(control.palette) : control.palette.text
    }
}
