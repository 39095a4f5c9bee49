import QtQuick
import QtQuick.Controls.Fusion as Stock

// The entries of the list are this style's menu items, with every "&" of an entry shown (an entry
// is data, not a label with a mnemonic); the box itself shows the chosen entry in a text field,
// which never reads markup.
Stock.ComboBox {
    id: control

    delegate: MenuItem {
        width: ListView.view.width
        text: String(control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole]) : modelData).replace(/&/g, "&&")
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
    }
}
