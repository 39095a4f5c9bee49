import QtQuick
import QuilletUI

// A small gold heading shown in capitals. Give it qsTr("key") for a text of the app's tables, or
// a plain string, which is shown as it is.
Text {
    textFormat: Text.PlainText
    font.capitalization: Font.AllUppercase
    font.pixelSize: 11
    font.weight: Font.DemiBold
    font.letterSpacing: 1.4
    color: Theme.gold
}
