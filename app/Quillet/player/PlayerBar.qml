pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Quillet
import QuilletUI

// The strip along the bottom of the main window: what the selected zone plays, its transport,
// the progress with scrubbing, the signal badge, the zone picker and, for this computer's own
// zone, the output menu. Every value comes from `bar`; every control sends a zone command.
Rectangle {
    id: root

    required property PlayerBarModel bar
    required property ZonePickerModel zonePicker
    required property OutputMenuModel outputMenu
    required property SignalPathViewModel signalPath

    // At least 72, and as tall as the transport above the progress row needs in the style used.
    implicitHeight: Math.max(72, strip.implicitHeight + 24)
    color: Theme.surface

    // Space plays and pauses, Ctrl+Left and Ctrl+Right skip, while the window is active.
    Shortcut {
        sequence: "Space"
        enabled: root.bar.playPauseEnabled
        onActivated: root.bar.playPause()
    }
    Shortcut {
        sequence: "Ctrl+Left"
        onActivated: root.bar.previous()
    }
    Shortcut {
        sequence: "Ctrl+Right"
        onActivated: root.bar.next()
    }

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.hairline
    }

    component TransportButton: AbstractButton {
        id: button
        required property string symbol
        property color tint: Theme.cloud
        property string help: ""
        // What a screen reader calls it: its help text, else what it does.
        property string name: help
        // For a switch (checkable): whether it is on, which a screen reader reads as checked. A
        // click only sends the command; the state follows the zone.
        property bool on: false
        checked: on
        onToggled: checked = Qt.binding(() => button.on)
        Accessible.name: name
        implicitWidth: 24
        implicitHeight: 24
        contentItem: Text {
            textFormat: Text.PlainText
            text: PlayerGlyphs.glyph(button.symbol)
            color: button.tint
            font.pixelSize: 15
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        ToolTip.visible: button.help !== "" && button.hovered
        ToolTip.text: button.help
        FocusRing { visible: button.visualFocus }
    }

    RowLayout {
        id: strip
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 18

        // Now playing: artwork, titles and the favourite heart.
        RowLayout {
            Layout.minimumWidth: 220
            Layout.maximumWidth: 320
            Layout.preferredWidth: 320
            spacing: 10

            ArtworkView {
                objectName: "artwork"
                url: root.bar.artworkUrl
                cornerRadius: 6
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "title"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.bar.title
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.cloud
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "subtitle"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.bar.subtitle
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                // Why this computer's player stopped (its output could not open, for example):
                // an alert, which a screen reader announces when it appears.
                Text {
                    objectName: "playerError"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    visible: root.signalPath.showsError
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: root.signalPath.errorText
                    text: PlayerGlyphs.glyph("xmark.octagon") + " " + root.signalPath.errorText
                    color: Theme.warn
                    font.pixelSize: 11
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            TransportButton {
                objectName: "favorite"
                visible: root.bar.hasTrack
                symbol: root.bar.favorite ? "heart.fill" : "heart"
                tint: root.bar.favorite ? Theme.accent : Theme.textSecondary
                help: root.bar.favorite ? qsTr("Remove from Favorites") : qsTr("Add to Favorites")
                onClicked: root.bar.toggleFavorite()
            }
        }

        Item { Layout.fillWidth: true }

        // Transport above progress.
        ColumnLayout {
            Layout.maximumWidth: 560
            Layout.preferredWidth: 560
            Layout.alignment: Qt.AlignHCenter
            spacing: 6

            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 22

                TransportButton {
                    objectName: "shuffle"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "shuffle"
                    tint: root.bar.shuffleOn ? Theme.accent : Theme.textSecondary
                    help: qsTr("Shuffle")
                    checkable: true
                    on: root.bar.shuffleOn
                    onClicked: root.bar.toggleShuffle()
                }
                TransportButton {
                    objectName: "previous"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "backward.fill"
                    name: qsTr("Previous")
                    onClicked: root.bar.previous()
                }
                AbstractButton {
                    id: playPause
                    objectName: "playPause"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 38
                    height: 38
                    enabled: root.bar.playPauseEnabled
                    opacity: enabled ? 1 : 0.4
                    readonly property string symbol: root.bar.playing ? "pause.fill" : "play.fill"
                    Accessible.name: root.bar.playing ? qsTr("Pause") : qsTr("Play")
                    background: Item {
                        Rectangle {
                            id: disc
                            anchors.fill: parent
                            radius: width / 2
                            visible: false
                        }
                        LinearGradient {
                            anchors.fill: parent
                            source: disc
                            start: Qt.point(0, 0)
                            end: Qt.point(width, height)
                            gradient: GoldGradient {}
                        }
                    }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: PlayerGlyphs.glyph(playPause.symbol)
                        color: Theme.ink
                        font.pixelSize: 16
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: root.bar.playPause()
                    FocusRing { visible: playPause.visualFocus; radius: width / 2 }
                }
                TransportButton {
                    objectName: "next"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "forward.fill"
                    name: qsTr("Next")
                    onClicked: root.bar.next()
                }
                TransportButton {
                    objectName: "repeat"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: root.bar.repeatIcon
                    tint: root.bar.repeatOn ? Theme.accent : Theme.textSecondary
                    help: qsTr("Repeat")
                    // Its mode in its name, for a screen reader.
                    name: !root.bar.repeatOn ? qsTr("Repeat: Off")
                        : root.bar.repeatIcon === "repeat.1" ? qsTr("Repeat: One") : qsTr("Repeat: All")
                    checkable: true
                    on: root.bar.repeatOn
                    onClicked: root.bar.cycleRepeat()
                }
            }

            RowLayout {
                spacing: 8
                Text {
                    objectName: "elapsed"
                    textFormat: Text.PlainText
                    Layout.preferredWidth: 44
                    horizontalAlignment: Text.AlignRight
                    text: root.bar.elapsedText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.textSecondary
                    font.pixelSize: 11
                }
                // The position in milliseconds. By keys it steps as a drag moves it and seeks when
                // the key is let go (a key held down seeks once); a screen reader reads its range
                // and its value as a time, and its Increase and Decrease seek a step.
                Slider {
                    id: slider
                    objectName: "slider"
                    Layout.fillWidth: true
                    from: 0
                    to: root.bar.sliderMaximum
                    value: root.bar.sliderValue
                    stepSize: root.bar.keyStep
                    enabled: root.bar.hasTrack
                    // The names under which Qt's accessibility reads a slider's range.
                    readonly property real minimumValue: from
                    readonly property real maximumValue: to
                    Accessible.name: qsTr("Position")
                    Accessible.description: root.bar.valueText
                    onMoved: root.bar.scrub(slider.value)
                    onPressedChanged: if (!slider.pressed) root.bar.endScrub()
                    Keys.onPressed: event => event.accepted = root.bar.stepByKey(event.key)
                    Keys.onReleased: event => {
                        if (!event.isAutoRepeat) root.bar.keyReleased()
                    }
                    onActiveFocusChanged: if (!activeFocus) root.bar.endKeySteps()
                    // Called by Qt for the accessible actions of these names.
                    function accessibleIncreaseAction() {
                        root.bar.stepForward()
                    }
                    function accessibleDecreaseAction() {
                        root.bar.stepBack()
                    }
                }
                Text {
                    objectName: "total"
                    textFormat: Text.PlainText
                    Layout.preferredWidth: 44
                    text: root.bar.totalText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.textSecondary
                    font.pixelSize: 11
                }
            }
        }

        Item { Layout.fillWidth: true }

        RowLayout {
            id: trailing
            Layout.minimumWidth: 220
            spacing: 12

            Item { Layout.fillWidth: true }

            // The signal badge: the quality of the track in the colour of its signal path.
            AbstractButton {
                id: badge
                objectName: "signalBadge"
                visible: root.bar.hasTrack
                readonly property color signalColour: root.bar.signalState === "good" ? Theme.good
                    : root.bar.signalState === "warn" ? Theme.warn : Theme.textSecondary
                leftPadding: 9
                rightPadding: 9
                topPadding: 4
                bottomPadding: 4
                implicitWidth: badgeLabel.implicitWidth + leftPadding + rightPadding
                implicitHeight: badgeLabel.implicitHeight + topPadding + bottomPadding
                // Not while its popover is open: the tip would lie under it.
                ToolTip.visible: badge.hovered && !popover.visible
                ToolTip.text: qsTr("Signal Path")
                Accessible.name: ToolTip.text
                background: Rectangle {
                    radius: height / 2
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.withOpacity(badge.signalColour, 0.6)
                }
                contentItem: Row {
                    id: badgeLabel
                    spacing: 4
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 7
                        height: 7
                        radius: 3.5
                        color: badge.signalColour
                    }
                    Text {
                        objectName: "quality"
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.bar.qualityText
                        color: badge.signalColour
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                }
                onClicked: root.bar.showSignalPath = !root.bar.showSignalPath
                FocusRing { visible: badge.visualFocus; radius: height / 2 }

                SignalPathPopover {
                    id: popover
                    objectName: "signalPathPopover"
                    visible: root.bar.showSignalPath && root.bar.hasTrack
                    onClosed: root.bar.showSignalPath = false
                    path: root.signalPath
                }
                readonly property alias popover: popover
            }

            // Narrower than its name when the bar has no room for it: the name is shortened.
            ZonePicker {
                objectName: "zonePicker"
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                picker: root.zonePicker
            }

            OutputMenu {
                objectName: "outputMenu"
                visible: root.bar.ownZone
                output: root.outputMenu
            }
        }
    }
}
