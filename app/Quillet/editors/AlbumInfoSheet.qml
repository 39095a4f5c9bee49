import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuilletUI
import Quillet

// The album information sheet, 720 × 600: header, the phase's content (progress, the choice of
// release and options, the dry run's outcome, the written outcome, or the failure) and the footer
// with the MusicBrainz link and the phase's buttons. The main window hosts it while the app model
// has an album information target.
Rectangle {
    id: root

    required property AlbumInfoSheetModel sheet

    width: 720
    height: 600
    color: Theme.ink

    Component.onCompleted: root.sheet.start()

    // Gives the keys to the phase's default button (Cancel while it works). Called when the sheet
    // opens and when its phase changes (the button that had the keys may be gone).
    function focusFirst() {
        const button = [reviewButton, writeButton, doneButton, cancelButton, backButton]
            .find(b => b.visible && b.enabled)
        if (button) button.forceActiveFocus(Qt.PopupFocusReason)
        else root.forceActiveFocus(Qt.PopupFocusReason)
    }
    Connections {
        target: root.sheet
        function onPhaseChanged() { root.focusFirst() }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: {
            const phase = root.sheet.phase
            if (phase === "choosing" && root.sheet.canReview)
                root.sheet.preview()
            else if (phase === "reviewing" && root.sheet.canWrite)
                root.sheet.write()
            else if (phase === "done" || phase === "failed")
                root.sheet.close()
        }
    }
    Shortcut {
        sequence: "Escape"
        enabled: ["searching", "previewing", "writing", "choosing"].indexOf(root.sheet.phase) >= 0
        onActivated: root.sheet.close()
    }

    component Placeholder: Column {
        id: placeholder
        required property string title
        required property string symbol
        property string description
        spacing: 8
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: SymbolGlyphs.glyph(placeholder.symbol)
            font.pixelSize: 32
            color: Theme.textSecondary
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: placeholder.title
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Theme.cloud
        }
        Text {
            textFormat: Text.PlainText
            width: 420
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: placeholder.description
            color: Theme.textSecondary
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            Text {
                textFormat: Text.PlainText
                text: SymbolGlyphs.glyph("sparkle.magnifyingglass")
                font.pixelSize: 22
                color: Theme.gold
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Eyebrow { text: qsTr("Find Album Info") }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.sheet.title
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.cloud
                }
            }
            Text {
                textFormat: Text.PlainText
                text: qsTr("MusicBrainz · AcoustID · Cover Art Archive")
                font.pixelSize: 11
                color: Theme.textSecondary
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.hairline }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                spacing: 12
                visible: ["searching", "previewing", "writing"].indexOf(root.sheet.phase) >= 0
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: parent.visible
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.sheet.phase === "searching"
                          ? qsTr("Listening to the tracks and searching MusicBrainz…")
                          : root.sheet.phase === "previewing" ? qsTr("Preparing the preview…")
                                                              : qsTr("Writing tags…")
                    color: Theme.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.sheet.phase === "searching"
                    text: qsTr("This takes 5–30 seconds (MusicBrainz allows one request per second).")
                    font.pixelSize: 11
                    color: Theme.textSecondary
                }
            }

            RowLayout {
                objectName: "choicePanel"
                anchors.fill: parent
                spacing: 0
                visible: root.sheet.phase === "choosing"

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: 12
                    spacing: 8
                    Repeater {
                        model: root.sheet.notes
                        delegate: Text {
                            textFormat: Text.PlainText
                            required property string modelData
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: SymbolGlyphs.glyph("info.circle") + " " + modelData
                            font.pixelSize: 11
                            color: Theme.textSecondary
                        }
                    }
                    Text {
                        objectName: "recognizedLine"
                        textFormat: Text.PlainText
                        visible: root.sheet.recognizedLine !== ""
                        text: SymbolGlyphs.glyph("waveform") + " " + root.sheet.recognizedLine
                        font.pixelSize: 11
                        color: Theme.gold
                    }
                    ListView {
                        id: candidateList
                        objectName: "candidateList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        visible: count > 0
                        clip: true
                        model: root.sheet.candidates
                        currentIndex: root.sheet.selectedIndex
                        highlight: Rectangle { color: Theme.surfaceRaised; radius: 6 }
                        delegate: CandidateRow {
                            id: candidateRow
                            width: candidateList.width
                            TapHandler { onTapped: root.sheet.selected = candidateRow.candidateId }
                        }
                    }
                    Placeholder {
                        objectName: "notFound"
                        Layout.alignment: Qt.AlignCenter
                        Layout.fillHeight: true
                        visible: root.sheet.showsNotFound
                        title: qsTr("Not found on MusicBrainz")
                        symbol: "questionmark.circle"
                        description: qsTr("Try editing the album title or artist first, or add the release to MusicBrainz.")
                    }
                }
                Rectangle { Layout.fillHeight: true; width: 1; color: Theme.hairline }
                // The options scroll when they are taller than the sheet.
                Flickable {
                    objectName: "fillOptions"
                    Layout.preferredWidth: 248
                    Layout.maximumWidth: 248
                    Layout.fillHeight: true
                    clip: true
                    contentHeight: options.implicitHeight + 28
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}

                    // Light labels: the stock check box text is dark on the dark sheet.
                    ColumnLayout {
                        id: options
                        x: 14
                        y: 14
                        width: 220
                        spacing: 10
                        Eyebrow { text: qsTr("Fill in") }
                        Repeater {
                            model: root.sheet.fieldNames
                            delegate: CheckBox {
                                required property var modelData
                                objectName: "fill_" + modelData.key
                                text: modelData.label
                                checked: { root.sheet.canReview; return root.sheet.fieldChecked(modelData.key) }
                                onToggled: root.sheet.setFieldChecked(modelData.key, checked)
                            }
                        }
                        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.hairline }
                        CheckBox {
                            objectName: "onlyMissing"
                            text: qsTr("Only fill empty fields")
                            checked: root.sheet.onlyMissing
                            onToggled: root.sheet.onlyMissing = checked
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Keep what the files already have; add only what is missing.")
                        }
                        CheckBox {
                            objectName: "coverOption"
                            text: root.sheet.coverLabel
                            checked: root.sheet.cover
                            onToggled: root.sheet.cover = checked
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Front cover from the Cover Art Archive (1200 px).")
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            wrapMode: Text.Wrap
                            text: qsTr("Nothing is written until you review the changes. Every track can be undone.")
                            font.pixelSize: 11
                            color: Theme.textSecondary
                        }
                    }
                }
            }

            ResultList {
                objectName: "albumResults"
                anchors.fill: parent
                visible: root.sheet.phase === "reviewing" || root.sheet.phase === "done"
                result: root.sheet.results
            }

            Placeholder {
                objectName: "failure"
                anchors.centerIn: parent
                visible: root.sheet.phase === "failed"
                title: qsTr("Could not look this album up")
                symbol: "exclamationmark.triangle"
                description: root.sheet.failure
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.hairline }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            // A link: Tab reaches it, Return or Space opens it, a screen reader reads it as a
            // link.
            Text {
                objectName: "musicBrainzLink"
                textFormat: Text.PlainText
                visible: root.sheet.showsMusicBrainzLink
                text: qsTr("Open on MusicBrainz")
                font.pixelSize: 13
                font.underline: activeFocus
                color: Theme.gold
                activeFocusOnTab: true
                Accessible.role: Accessible.Link
                Accessible.name: text
                Accessible.focusable: true
                Keys.onReturnPressed: root.sheet.openMusicBrainz()
                Keys.onEnterPressed: root.sheet.openMusicBrainz()
                Keys.onSpacePressed: root.sheet.openMusicBrainz()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: root.sheet.openMusicBrainz() }
                // The link's press action (Qt lists it for a link).
                function accessiblePressAction() {
                    root.sheet.openMusicBrainz()
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                id: cancelButton
                objectName: "cancelButton"
                visible: ["searching", "previewing", "writing", "choosing"].indexOf(root.sheet.phase) >= 0
                text: qsTr("Cancel")
                onClicked: root.sheet.close()
            }
            GoldButton {
                id: reviewButton
                objectName: "reviewButton"
                visible: root.sheet.phase === "choosing"
                enabled: root.sheet.canReview
                text: qsTr("Review Changes")
                onClicked: root.sheet.preview()
            }
            Button {
                id: backButton
                objectName: "backButton"
                visible: root.sheet.phase === "reviewing"
                text: qsTr("Back")
                onClicked: root.sheet.back()
            }
            GoldButton {
                id: writeButton
                objectName: "writeButton"
                visible: root.sheet.phase === "reviewing"
                enabled: root.sheet.canWrite
                text: qsTr("Write to Files")
                onClicked: root.sheet.write()
            }
            Button {
                id: doneButton
                objectName: "doneButton"
                visible: root.sheet.phase === "done" || root.sheet.phase === "failed"
                text: qsTr("Done")
                onClicked: root.sheet.close()
            }
        }
    }
}
