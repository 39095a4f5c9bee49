pragma ComponentBehavior: Bound
import QtQml
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet
import QuilletUI

// The foot of the sidebar: which library the app uses, the connection's state as a text and a
// coloured dot, and a menu that switches the source or asks for the library settings.
Item {
    id: footer

    required property SourceFooterModel source

    implicitWidth: 220
    implicitHeight: label.implicitHeight + 16

    // The menu's button: a screen reader reads the source and its state; a click, Space, Return
    // or the press action opens the menu.
    AbstractButton {
        id: label
        objectName: "footerLabel"
        anchors.fill: parent
        anchors.margins: 8
        implicitHeight: content.implicitHeight + 16
        Accessible.name: footer.source.sourceName
        Accessible.description: footer.source.statusText
        onClicked: menu.popup(label, 0, label.height)
        Keys.onReturnPressed: label.clicked()
        Keys.onEnterPressed: label.clicked()

        CardBackground {
            anchors.fill: parent
        }
        FocusRing {
            visible: label.visualFocus
            anchors.margins: 0
            radius: Theme.cornerRadius
        }

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8

            Text {
                objectName: "sourceIcon"
                textFormat: Text.PlainText
                text: footer.source.sourceGlyph
                color: Theme.cloud
                font.pixelSize: 14
                Layout.alignment: Qt.AlignVCenter
            }

            ColumnLayout {
                spacing: 1
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter

                Text {
                    objectName: "sourceName"
                    textFormat: Text.PlainText
                    text: footer.source.sourceName
                    color: Theme.cloud
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "statusText"
                    textFormat: Text.PlainText
                    text: footer.source.statusText
                    color: Theme.secondaryLabel
                    font.pixelSize: 10
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
            }

            Rectangle {
                objectName: "statusDot"
                width: 7
                height: 7
                radius: 3.5
                color: footer.source.statusColor
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    Menu {
        id: menu
        objectName: "sourceMenu"

        Instantiator {
            model: footer.source.menuRows
            delegate: MenuItem {
                required property int index
                required property string title
                required property string glyph
                required property bool current
                objectName: "sourceItem"
                // The server's name as it is, without the mark and the doubled "&", and whether
                // it is the one in use.
                Accessible.name: title
                checkable: true
                checked: current
                onToggled: checked = Qt.binding(() => current)
                // The mark is in the text.
                indicator: null
                // "&&" shows a "&" of a server's name (a single one marks a mnemonic).
                text: glyph + "  " + title.replace(/&/g, "&&")
                onTriggered: footer.source.choose(index)
            }
            onObjectAdded: (index, item) => menu.insertItem(index, item)
            // The instantiator destroys its items itself: the menu only lets go of them.
            onObjectRemoved: (index, item) => {
                for (let i = 0; i < menu.count; ++i) {
                    if (menu.itemAt(i) === item) {
                        menu.takeItem(i)
                        return
                    }
                }
            }
        }

        MenuSeparator {}

        MenuItem {
            objectName: "librarySettings"
            text: qsTr("Library Settings…")
            onTriggered: footer.source.openLibrarySettings()
        }
    }
}
