pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quillet
import QuilletUI

// The Library tab: the library source (this computer, a server found on the network or a typed
// address), this computer's music folder and remote access, and the rescans. Every control acts
// on the app model at once.
ScrollView {
    id: tab

    required property LibrarySettingsModel library
    // The AcoustID key field, shown between the source and this computer's settings.
    property AcoustIdKeyFieldModel acoustIdKey: null

    contentWidth: availableWidth

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        currentFolder: tab.library.musicFolderUrl
        onAccepted: tab.library.chooseFolder(selectedFolder)
    }

    ColumnLayout {
        width: tab.availableWidth
        spacing: 16

        SettingsSection {
            header: qsTr("Library source")
            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Play from"); color: Theme.cloud }
                ComboBox {
                    objectName: "sourcePicker"
                    Layout.fillWidth: true
                    model: tab.library.sourceLabels
                    currentIndex: tab.library.sourceIndex
                    onActivated: index => tab.library.sourceIndex = index
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Server address"); color: Theme.cloud }
                TextField {
                    objectName: "addressField"
                    Layout.fillWidth: true
                    placeholderText: tab.library.addressPrompt
                    Accessible.name: qsTr("Server address")
                    text: tab.library.manualURL
                    onTextEdited: tab.library.manualURL = text
                    onAccepted: if (tab.library.connectEnabled) tab.library.connectToAddress()
                }
                Button {
                    objectName: "connectButton"
                    text: qsTr("Connect")
                    enabled: tab.library.connectEnabled
                    onClicked: tab.library.connectToAddress()
                }
            }
            Label {
                objectName: "discoveryStatus"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: tab.library.discoveryStatus
                font.pixelSize: 11
                color: Theme.textSecondary
            }
        }

        Loader {
            Layout.fillWidth: true
            objectName: "acoustIdSection"
            active: tab.acoustIdKey !== null
            visible: active
            // The field is loaded by its file, with its model: a component declared here could
            // not be made by the loader of a tab that another file holds.
            Component.onCompleted: {
                if (tab.acoustIdKey !== null)
                    setSource(Qt.resolvedUrl("AcoustIdKeyField.qml"), { field: tab.acoustIdKey })
            }
        }

        SettingsSection {
            objectName: "thisComputer"
            header: qsTr("This Computer")
            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Music folder"); color: Theme.cloud }
                Label {
                    objectName: "musicFolder"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: tab.library.musicFolder
                    elide: Text.ElideMiddle
                    horizontalAlignment: Text.AlignRight
                    color: Theme.textSecondary
                }
                Button {
                    objectName: "chooseFolderButton"
                    text: qsTr("Choose…")
                    onClicked: folderDialog.open()
                }
            }
            Label {
                objectName: "folderProblem"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: text !== ""
                text: tab.library.folderProblem
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Theme.warn
            }
            Switch {
                id: allowRemote
                objectName: "allowRemoteSwitch"
                text: qsTr("Allow remote control from other devices")
                // A light label, and a track that shows on the dark card.
                contentItem: Text {
                    textFormat: Text.PlainText
                    leftPadding: allowRemote.indicator.width + allowRemote.spacing
                    text: allowRemote.text
                    font: allowRemote.font
                    color: Theme.cloud
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                indicator: Rectangle {
                    implicitWidth: 38
                    implicitHeight: 20
                    x: allowRemote.leftPadding
                    y: (allowRemote.height - height) / 2
                    radius: height / 2
                    color: allowRemote.checked ? Theme.accent : Theme.surfaceRaised
                    border.color: allowRemote.checked ? Theme.accent : Theme.textSecondary
                    Rectangle {
                        x: allowRemote.checked ? parent.width - width - 3 : 3
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        radius: 7
                        color: Theme.cloud
                    }
                }
                checked: tab.library.allowRemote
                onToggled: tab.library.allowRemote = checked
                ToolTip.visible: hovered
                ToolTip.delay: 800
                ToolTip.text: qsTr("Lets other devices on your network connect to this computer's library.")
            }
            Label {
                objectName: "remoteHelp"
                textFormat: Text.PlainText
                visible: tab.library.allowRemote
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: Theme.textSecondary
                text: qsTr("Other devices cannot find this computer? Allow Quillet's port 8840 in the firewall, if one runs.")
            }
            TextEdit {
                objectName: "addressLine"
                visible: tab.library.allowRemote && text !== ""
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: Theme.textSecondary
                text: tab.library.allowRemote ? tab.library.addressLine : ""
            }
        }

        // The rescans, then a flexible space and the track count. The buttons keep their
        // width; the count takes what is left and is cut short rather than run over them.
        SettingsSection {
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "rescanButton"
                    text: qsTr("Rescan Library")
                    onClicked: tab.library.rescan(false)
                }
                Button {
                    objectName: "rereadButton"
                    text: qsTr("Re-read All Files")
                    onClicked: tab.library.rescan(true)
                }
                Label {
                    objectName: "scanStatus"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.leftMargin: 4
                    Layout.alignment: Qt.AlignVCenter
                    horizontalAlignment: Text.AlignRight
                    visible: text !== ""
                    text: tab.library.scanStatus
                    elide: Text.ElideRight
                    color: Theme.textSecondary
                }
            }
        }
    }
}
