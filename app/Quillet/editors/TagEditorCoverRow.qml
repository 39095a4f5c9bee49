import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QuilletUI
import Quillet

// The cover row of the tag editor: the thumbnail (the current cover, the chosen file, or the
// removal sign), which takes dropped image files, the caption and the three cover buttons.
RowLayout {
    id: row

    required property TagEditorSheetModel sheet

    spacing: 14

    FileDialog {
        id: chooser
        objectName: "coverChooser"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("JPEG or PNG images") + " (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)"]
        onAccepted: row.sheet.loadCover(chooser.selectedFile)
    }

    Item {
        objectName: "coverThumbnail"
        Layout.preferredWidth: 88
        Layout.preferredHeight: 88

        ArtworkView {
            anchors.fill: parent
            visible: !row.sheet.hasNewCover && !row.sheet.removeCover
            url: row.sheet.currentCoverUrl
            cornerRadius: 8
        }
        Rectangle {
            anchors.fill: parent
            visible: row.sheet.removeCover
            radius: 8
            color: Theme.surfaceRaised
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: SymbolGlyphs.glyph("photo.badge.minus")
                color: Theme.textSecondary
                font.pixelSize: 28
            }
        }
        Image {
            objectName: "newCover"
            anchors.fill: parent
            visible: row.sheet.hasNewCover
            source: row.sheet.newCoverUrl
            fillMode: Image.PreserveAspectCrop
            clip: true
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: row.sheet.droppingCover ? 2 : 1
            border.color: row.sheet.droppingCover
                          ? Theme.accent : Qt.rgba(Theme.textSecondary.r, Theme.textSecondary.g,
                                                   Theme.textSecondary.b, 0.3)
        }
        DropArea {
            anchors.fill: parent
            onEntered: row.sheet.droppingCover = true
            onExited: row.sheet.droppingCover = false
            onDropped: (drop) => {
                row.sheet.droppingCover = false
                row.sheet.dropCovers(drop.urls)
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        Text {
            textFormat: Text.PlainText
            text: qsTr("Cover")
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.cloud
        }
        Text {
            objectName: "coverCaption"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: row.sheet.coverCaption
            font.pixelSize: 13
            color: Theme.textSecondary
        }
        Row {
            spacing: 8
            Button {
                objectName: "chooseCoverButton"
                text: qsTr("Choose Image…")
                onClicked: chooser.open()
            }
            Button {
                objectName: "removeCoverButton"
                text: qsTr("Remove Cover")
                enabled: !row.sheet.removeCover
                onClicked: row.sheet.markCoverRemoved()
            }
            Button {
                objectName: "keepCoverButton"
                text: qsTr("Keep Current")
                visible: row.sheet.hasNewCover || row.sheet.removeCover
                onClicked: row.sheet.keepCurrentCover()
            }
        }
    }
}
