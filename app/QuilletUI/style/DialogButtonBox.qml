import QtQuick
import QtQuick.Controls.Fusion as Stock

Stock.DialogButtonBox {
    delegate: Button {}
}
