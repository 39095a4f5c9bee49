import QtQuick
import QtQuick.Controls.impl

// The label of every button, menu item and delegate of the style: the control's text as typed,
// never read as markup, with "&" marking a mnemonic as in the stock controls ("&&" shows one "&").
// The app's controls carry glyphs in their text rather than icons, so there is no icon beside it.
MnemonicLabel {
    textFormat: Text.PlainText
    mnemonicVisible: true
    elide: Text.ElideRight
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
