pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Quillet
import QuilletUI

// The main window: for now the state of the connection to the library server.
Window {
    id: window

    required property AppModel model

    title: "Quillet"
    width: 1320
    height: 820
    minimumWidth: 1000
    minimumHeight: 640
    color: Theme.ink
    visible: true

    Item {
        anchors.centerIn: parent
        width: 460
        height: column.implicitHeight + 56

        CardBackground {
            anchors.fill: parent
        }

        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 12

            Eyebrow {
                text: window.model.sourceLabel
            }

            Text {
                width: parent.width
                text: window.model.status === AppModel.Connected ? window.model.serverName
                    : window.model.status === AppModel.Connecting ? qsTr("Connecting…")
                    : qsTr("Not connected")
                color: Theme.cloud
                font.pixelSize: 26
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }

            Text {
                width: parent.width
                visible: window.model.status === AppModel.Connected
                text: qsTr("%1 albums · %2 tracks").arg(window.model.albumCount)
                                                   .arg(window.model.trackCount)
                color: Theme.textSecondary
                font.pixelSize: 14
            }

            Text {
                width: parent.width
                visible: window.model.status === AppModel.Failed
                text: window.model.failure
                color: Theme.warn
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }

            GoldButton {
                visible: window.model.status === AppModel.Failed
                text: qsTr("Try Again")
                onClicked: window.model.connect()
            }
        }
    }
}
