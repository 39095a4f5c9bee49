pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet
import QuilletUI

// The player bar's zone menu: which zone the app controls. The label shows this computer or the
// selected zone's name; the menu lists every zone the model knows, with a check on the
// selected one, and disables the zones whose player is offline.
AbstractButton {
    id: root

    required property ZonePickerModel picker
    readonly property alias menu: menu

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    ToolTip.visible: root.hovered && !menu.visible
    ToolTip.text: qsTr("Zone: which player to control")
    Accessible.name: ToolTip.text
    // The zone it controls, as the label shows it.
    Accessible.description: root.picker.labelText
    onClicked: menu.open()

    FocusRing { visible: root.visualFocus }

    // As wide as the glyph and the name, the name at most `nameWidth` wide; given less, the
    // name is shortened. A long name would otherwise take the width of the player bar's slider.
    readonly property real nameWidth: 140
    contentItem: RowLayout {
        id: label
        spacing: 4
        Text {
            objectName: "zoneIcon"
            textFormat: Text.PlainText
            text: root.picker.labelGlyph
            color: Theme.cloud
            font.pixelSize: 14
        }
        Text {
            objectName: "zoneName"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.maximumWidth: Math.min(implicitWidth, root.nameWidth)
            visible: text !== ""
            text: root.picker.labelText
            color: Theme.cloud
            font.pixelSize: 11
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    Menu {
        id: menu
        objectName: "zoneMenu"
        y: -implicitHeight

        Instantiator {
            model: root.picker.items
            delegate: MenuItem {
                required property int index
                required property string title
                required property string glyph
                required property bool available
                // Its role "checked" (a name that the item's own property takes).
                required property var model
                objectName: "zoneItem"
                // The zone's name as it is, without the mark and the doubled "&", and checked for
                // the zone controlled.
                Accessible.name: title
                checkable: true
                checked: model.checked
                onToggled: checked = Qt.binding(() => model.checked)
                // The mark is in the text.
                indicator: null
                enabled: available
                // "&&" shows a "&" of a zone's name (a single one marks a mnemonic).
                text: glyph + "  " + title.replace(/&/g, "&&")
                onTriggered: {
                    // Closed first: choosing rebuilds the items, this one included.
                    menu.close()
                    root.picker.choose(index)
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
