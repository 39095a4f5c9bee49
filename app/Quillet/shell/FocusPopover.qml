pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The focus editor, opened from the main window's toolbar: the library's facets as toggle chips
// by kind, then the year range. The facets load while it is open (and again when the library
// version changes); every click changes the app model's focus at once. `app` is the app model
// (or anything with its change signals).
Popup {
    id: popover

    required property FocusPopoverModel focusEditor
    required property QtObject app

    width: 340
    height: 440
    padding: 0
    background: Rectangle {
        color: Theme.surface
        radius: 10
        border.color: Theme.hairline
    }

    onOpened: focusEditor.appear()
    onClosed: focusEditor.disappear()

    Connections {
        target: popover.app
        ignoreUnknownSignals: true
        function onLibraryVersionChanged() { popover.focusEditor.refresh() }
        function onFocusChanged() { popover.focusEditor.refresh() }
    }

    contentItem: ScrollView {
        id: scroll
        clip: true
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        Column {
            x: 16
            y: 16
            width: scroll.availableWidth - 32
            spacing: 14
            bottomPadding: 32

            Item {
                width: parent.width
                height: heading.implicitHeight

                Text {
                    id: heading
                    textFormat: Text.PlainText
                    text: qsTr("Focus")
                    font.pixelSize: 13
                    font.bold: true
                    color: Theme.cloud
                }
                Text {
                    objectName: "clearButton"
                    textFormat: Text.PlainText
                    anchors.right: parent.right
                    visible: popover.focusEditor.filtered
                    text: qsTr("Clear")
                    font.pixelSize: 13
                    color: Theme.gold
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: popover.focusEditor.clear()
                    }
                }
            }

            BusyIndicator {
                objectName: "spinner"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !popover.focusEditor.loaded
                running: visible
            }

            Repeater {
                model: popover.focusEditor.groups
                delegate: Column {
                    id: group
                    objectName: "focusGroup"
                    required property string kind
                    required property string title
                    required property var chips
                    width: parent.width
                    spacing: 6

                    Text {
                        textFormat: Text.PlainText
                        text: group.title
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                    // A chip wider than the popover is shortened to its width; the whole
                    // value shows in a tip under the pointer.
                    Flow {
                        id: chipFlow
                        width: parent.width
                        spacing: 6
                        Repeater {
                            model: group.chips
                            delegate: Rectangle {
                                id: chip
                                objectName: "facetChip"
                                required property var modelData
                                readonly property string text: modelData.text
                                readonly property bool selected: modelData.selected
                                width: Math.min(label.implicitWidth + 20, chipFlow.width)
                                height: label.implicitHeight + 8
                                radius: height / 2
                                color: selected ? Theme.accent : Theme.surfaceRaised
                                ToolTip.visible: chipArea.containsMouse && label.truncated
                                ToolTip.text: chip.text
                                ToolTip.delay: 600

                                Text {
                                    id: label
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    width: Math.min(implicitWidth, chip.width - 20)
                                    text: chip.text
                                    font.pixelSize: 12
                                    color: chip.selected ? Theme.ink : Theme.cloud
                                    elide: Text.ElideMiddle
                                }
                                MouseArea {
                                    id: chipArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: popover.focusEditor.toggle(group.kind,
                                                                          chip.modelData.value)
                                }
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "yearRange"
                width: parent.width
                spacing: 6
                visible: popover.focusEditor.loaded && popover.focusEditor.showsYears

                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Year")
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.textSecondary
                }
                Row {
                    spacing: 8
                    ComboBox {
                        objectName: "yearFrom"
                        Accessible.name: qsTr("From")
                        model: popover.focusEditor.yearOptions
                        currentIndex: popover.focusEditor.yearFromIndex
                        onActivated: index => popover.focusEditor.setYearFrom(index)
                    }
                    ComboBox {
                        objectName: "yearTo"
                        Accessible.name: qsTr("to")
                        model: popover.focusEditor.yearOptions
                        currentIndex: popover.focusEditor.yearToIndex
                        onActivated: index => popover.focusEditor.setYearTo(index)
                    }
                }
            }
        }
    }
}
