import QtQuick
import QtQuick.Controls.impl

// The label of every button, menu item and delegate of the style: the control's text as typed,
// never read as markup, with "&" marking a mnemonic as in the stock controls ("&&" shows one "&").
// The app's controls carry glyphs in their text rather than icons, so there is no icon beside it.
MnemonicLabel {
    textFormat: Text.PlainText
    mnemonicVisible: true
    // The mark under a mnemonic is lost when the text changes after the label was made (a plain
    // text's layout drops it); set again, it comes back.
    onTextChanged: {
        mnemonicVisible = false
        mnemonicVisible = true
    }
    elide: Text.ElideRight
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
