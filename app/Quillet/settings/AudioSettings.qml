pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet
import QuilletUI

// The Audio tab: the output device and exclusive access, ReplayGain for the device in use, and
// the equaliser. Every control acts on the player at once; the device list is read again each
// time the tab is shown.
ScrollView {
    id: tab

    required property AudioSettingsModel audio

    contentWidth: availableWidth
    Component.onCompleted: tab.audio.shown()
    onVisibleChanged: if (visible) tab.audio.shown()

    ColumnLayout {
        width: tab.availableWidth
        spacing: 16

        SettingsSection {
            header: qsTr("Output")
            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Device"); color: Theme.cloud }
                ComboBox {
                    objectName: "devicePicker"
                    Layout.fillWidth: true
                    model: tab.audio.deviceLabels
                    currentIndex: tab.audio.deviceIndex
                    onActivated: index => tab.audio.deviceIndex = index
                }
            }
            CheckBox {
                objectName: "exclusiveToggle"
                text: qsTr("Exclusive access (hog mode)")
                checked: tab.audio.exclusive
                onToggled: tab.audio.exclusive = checked
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: Theme.textSecondary
                text: qsTr("Exclusive access keeps other apps' sounds out and lets the device follow each track's sample rate. It is only used for USB, HDMI and virtual outputs; the built-in speakers and Bluetooth stay shared so the volume keys keep working.")
            }
        }

        SettingsSection {
            objectName: "deviceSection"
            visible: tab.audio.hasCurrentDevice
            header: tab.audio.currentDeviceName
            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("ReplayGain"); color: Theme.cloud }
                ComboBox {
                    objectName: "replayGainPicker"
                    Layout.fillWidth: true
                    model: tab.audio.replayGainLabels
                    currentIndex: tab.audio.replayGainIndex
                    onActivated: index => tab.audio.replayGainIndex = index
                }
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: Theme.textSecondary
                text: qsTr("Quillet never changes the volume: use the computer's volume keys, or the volume knob on your DAC or preamp. ReplayGain is off for USB DACs (bit-perfect) and on for built-in speakers and Bluetooth.")
            }
        }

        SettingsSection {
            EQEditor {
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                editor: tab.audio.eq
            }
        }
    }
}
