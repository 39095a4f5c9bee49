import QtQuick
import QtQuick.Controls.Fusion as Stock

Stock.ToolButton {
    id: control

    contentItem: PlainLabel {
        text: control.text
        font: control.font
        color: control.palette.buttonText
    }
}
