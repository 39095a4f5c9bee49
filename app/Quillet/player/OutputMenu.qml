pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The player bar's output menu for this computer's own player: "System Default" and the output
// devices, with a check on the chosen one. The device list is read again each time the button
// comes on screen.
AbstractButton {
    id: root

    required property OutputMenuModel output
    readonly property alias menu: menu

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight
    ToolTip.visible: root.hovered && !menu.visible
    ToolTip.text: root.output.help
    Accessible.name: ToolTip.text
    onClicked: menu.open()

    FocusRing { visible: root.visualFocus }
    // After the change of `visible` has settled: a changed list changes the player, whose
    // change re-reads the binding that shows this button.
    onVisibleChanged: if (visible) Qt.callLater(root.output.refresh)
    Component.onCompleted: if (visible) root.output.refresh()

    contentItem: Text {
        id: face
        textFormat: Text.PlainText
        text: PlayerGlyphs.glyph("speaker.wave.2")
        color: Theme.cloud
        font.pixelSize: 14
    }

    Menu {
        id: menu
        objectName: "outputMenu"
        y: -implicitHeight

        // "System Default" comes first, the divider after it, then the devices.
        MenuSeparator {}

        Instantiator {
            model: root.output.items
            delegate: MenuItem {
                required property int index
                required property string title
                required property bool chosen
                objectName: "outputItem"
                // The device's name as it is, without the check mark and the doubled "&", and
                // whether it is the one chosen.
                Accessible.name: title
                checkable: true
                checked: chosen
                onToggled: checked = Qt.binding(() => chosen)
                // The mark is in the text.
                indicator: null
                // "&&" shows a "&" of a device's name (a single one marks a mnemonic).
                text: (chosen ? PlayerGlyphs.glyph("checkmark") + "  " : "") + title.replace(/&/g, "&&")
                onTriggered: {
                    // Closed first: choosing rebuilds the items, this one included.
                    menu.close()
                    root.output.choose(index)
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index === 0 ? 0 : index + 1, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
