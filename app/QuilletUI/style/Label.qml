import QtQuick
import QtQuick.Controls.Fusion as Stock

// Plain text unless a use asks for another format.
Stock.Label {
    textFormat: Text.PlainText
}
