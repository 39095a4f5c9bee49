import QtQuick
import QtQuick.Controls.Fusion as Stock

Stock.Button {
    id: control

    contentItem: PlainLabel {
        text: control.text
        font: control.font
        color: control.palette.buttonText
    }
}
