import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QuilletUI
import Quillet

// The tag editor sheet, 560 × 560: header, the form (or the progress, the dry run's outcome, the
// written outcome), and the footer with the failure text and the phase's buttons. The main window
// hosts it while the app model has a tag target.
Rectangle {
    id: root
    objectName: "tagEditor"

    required property TagEditorSheetModel sheet

    width: 560
    height: 560
    color: Theme.ink

    Component.onCompleted: root.sheet.load()

    // Gives the keys to the phase's first control: the first field that can be edited, else the
    // default button. Called when the sheet opens and when its phase changes (the button that had
    // the keys may be gone).
    function focusFirst() {
        if (root.sheet.phase === "editing") {
            // The sheet's Tab chain, once round.
            const first = root.nextItemInFocusChain(true)
            for (let item = first, stop = 0; item && stop < 100; ++stop) {
                if (item.objectName.startsWith("field_") && item.enabled && item.visible) {
                    item.forceActiveFocus(Qt.PopupFocusReason)
                    return
                }
                item = item.nextItemInFocusChain(true)
                if (item === first) break
            }
        }
        const button = [reviewButton, writeButton, backButton, doneButton, cancelButton]
            .find(b => b.visible && b.enabled)
        if (button) button.forceActiveFocus(Qt.PopupFocusReason)
        else root.forceActiveFocus(Qt.PopupFocusReason)
    }
    Connections {
        target: root.sheet
        function onPhaseChanged() { root.focusFirst() }
    }

    // Return and Escape: the phase's default and cancelling buttons.
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: {
            if (root.sheet.phase === "editing" && root.sheet.canReview)
                root.sheet.review()
            else if (root.sheet.phase === "reviewing" && root.sheet.canWrite)
                root.sheet.write()
            else if (root.sheet.phase === "done")
                root.sheet.close()
        }
    }
    Shortcut {
        sequence: "Escape"
        enabled: root.sheet.phase === "editing"
        onActivated: root.sheet.close()
    }

    component FieldRow: ColumnLayout {
        id: row
        required property string label
        required property string field
        spacing: 2
        Layout.fillWidth: true
        Text {
            textFormat: Text.PlainText
            text: row.label
            color: Theme.textSecondary
            font.pixelSize: 12
        }
        TextField {
            objectName: "field_" + row.field
            Layout.fillWidth: true
            // A screen reader reads the field by its label.
            Accessible.name: row.label
            enabled: root.sheet.editable(row.field)
            text: { root.sheet.loaded; return root.sheet.value(row.field) }
            placeholderText: { root.sheet.loaded; return root.sheet.placeholder(row.field) }
            onTextEdited: root.sheet.setValue(row.field, text)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 4
            Text {
                objectName: "sheetTitle"
                textFormat: Text.PlainText
                text: root.sheet.title
                font.pixelSize: 20
                font.weight: Font.Bold
                color: Theme.cloud
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.sheet.subtitle
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Theme.textSecondary
            }
            Text {
                objectName: "readOnlyWarning"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: root.sheet.readOnlyWarning
                wrapMode: Text.Wrap
                text: SymbolGlyphs.glyph("lock.fill") + " "
                      + qsTr("The music folder is read-only, so changes cannot be written. On a NAS, mount the folder writable in Docker.")
                font.pixelSize: 13
                color: Theme.warn
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.hairline }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScrollView {
                objectName: "tagForm"
                anchors.fill: parent
                visible: root.sheet.phase === "editing"
                contentWidth: availableWidth

                ColumnLayout {
                    width: parent.width - 32
                    x: 16
                    spacing: 8

                    TagEditorCoverRow {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        sheet: root.sheet
                    }
                    FieldRow { label: qsTr("Title"); field: "title" }
                    FieldRow { label: qsTr("Artist"); field: "artists" }
                    FieldRow { label: qsTr("Album"); field: "album" }
                    FieldRow { label: qsTr("Album Artist"); field: "albumArtist" }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 16
                        FieldRow { label: qsTr("Track"); field: "trackNo" }
                        FieldRow { label: qsTr("Disc"); field: "discNo" }
                        FieldRow { label: qsTr("Year"); field: "year" }
                    }
                    FieldRow { label: qsTr("Genre"); field: "genres" }
                    FieldRow { label: qsTr("Label"); field: "label" }
                    FieldRow { label: qsTr("Composer"); field: "composers" }
                }
            }
            Column {
                anchors.centerIn: parent
                visible: root.sheet.phase === "working"
                spacing: 8
                BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
                Text { text: qsTr("Working…"); color: Theme.textSecondary }
            }
            ResultList {
                objectName: "tagResults"
                anchors.fill: parent
                visible: root.sheet.phase === "reviewing" || root.sheet.phase === "done"
                result: root.sheet.results
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.hairline }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Text {
                objectName: "sheetError"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: root.sheet.error !== ""
                text: root.sheet.error
                color: "red"
                font.pixelSize: 13
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            Item { Layout.fillWidth: true; visible: root.sheet.error === "" }
            Button {
                id: cancelButton
                objectName: "cancelButton"
                visible: root.sheet.phase === "editing"
                text: qsTr("Cancel")
                onClicked: root.sheet.close()
            }
            GoldButton {
                id: reviewButton
                objectName: "reviewButton"
                visible: root.sheet.phase === "editing"
                enabled: root.sheet.canReview
                text: qsTr("Review Changes")
                onClicked: root.sheet.review()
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
                visible: root.sheet.phase === "done"
                text: qsTr("Done")
                onClicked: root.sheet.close()
            }
        }
    }
}
