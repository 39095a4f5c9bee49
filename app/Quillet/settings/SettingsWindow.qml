pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet
import QuilletUI

// The settings window: the Library and Audio tabs in a fixed 520 × 400 view, first placed in the
// middle of the screen. `open()` shows it on the Library tab when it was closed; closing it drops
// the address typed in the Library tab.
Window {
    id: window

    required property SettingsWindowModel settings

    title: qsTr("Settings")
    width: 520
    height: 400
    minimumWidth: 520
    maximumWidth: 520
    minimumHeight: 400
    maximumHeight: 400
    color: Theme.ink

    // Where the window manager would put it is anywhere, a corner included; a place the user
    // gave it is restored over this one.
    Component.onCompleted: {
        x = screen.virtualX + (screen.width - width) / 2
        y = screen.virtualY + (screen.height - height) / 2
    }

    // Shows the window (on the Library tab when it was not open) and brings it to the front; a
    // window that was not open has the keys on its tab, where the arrow keys choose the tab.
    function open() {
        const opening = !visible
        if (opening)
            tabs.currentIndex = 0
        show()
        raise()
        requestActivate()
        if (opening)
            tabs.currentItem.forceActiveFocus(Qt.ActiveWindowFocusReason)
    }

    onClosing: {
        window.settings.library.manualURL = ""
    }

    // Escape and the desktop's Close (Ctrl+W) close it, as the window manager's close does.
    Shortcut {
        objectName: "closeShortcut"
        sequences: ["Escape", StandardKey.Close]
        onActivated: window.close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "settingsTabs"
            Layout.alignment: Qt.AlignHCenter
            background: null
            Repeater {
                model: [
                    { title: qsTr("Library"), symbol: "music.note.house" },
                    { title: qsTr("Audio"), symbol: "hifispeaker" },
                ]
                // The chosen tab is marked with the accent; light labels on the dark window.
                delegate: TabButton {
                    id: tabButton
                    required property var modelData
                    objectName: "tab" + modelData.title
                    text: SymbolGlyphs.glyph(modelData.symbol) + "  " + modelData.title
                    // A screen reader reads the title, without the glyph.
                    Accessible.name: modelData.title
                    width: implicitWidth
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: tabButton.text
                        font: tabButton.font
                        color: tabButton.checked ? Theme.cloud : Theme.textSecondary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        implicitHeight: 36
                        radius: 6
                        color: tabButton.checked ? Theme.withOpacity(Theme.accent, 0.22)
                                                 : "transparent"
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 2
                            visible: tabButton.checked
                            color: Theme.accent
                        }
                    }
                    // The tab with the keys, unless a click gave them.
                    FocusRing {
                        objectName: "focusRing"
                        visible: tabButton.activeFocus
                                 && tabButton.focusReason !== Qt.MouseFocusReason
                    }
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 12
            currentIndex: tabs.currentIndex

            LibrarySettings {
                objectName: "libraryTab"
                library: window.settings.library
                acoustIdKey: window.settings.acoustIdKey
            }
            AudioSettings {
                objectName: "audioTab"
                audio: window.settings.audio
            }
        }
    }
}
