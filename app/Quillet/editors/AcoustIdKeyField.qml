import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuilletUI
import Quillet

// The AcoustID key section of the Library settings: a masked field with "Save", the result line
// of the last save, the link to register an application, and the footer that explains the key.
// The host binds `libraryVersion` to the app model's.
ColumnLayout {
    id: section

    required property AcoustIdKeyFieldModel field
    // The app model's library version: the key is loaded again whenever it changes.
    property double libraryVersion: 0

    spacing: 8

    Component.onCompleted: section.field.refresh()
    onLibraryVersionChanged: section.field.refresh()

    Text {
        textFormat: Text.PlainText
        text: qsTr("Album info (MusicBrainz)")
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.cloud
    }
    RowLayout {
        Layout.fillWidth: true
        TextField {
            objectName: "acoustidKey"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: qsTr("AcoustID application key")
            text: section.field.key
            onTextEdited: section.field.key = text
        }
        Button {
            objectName: "saveKeyButton"
            text: qsTr("Save")
            enabled: section.field.canSave
            onClicked: section.field.save()
        }
    }
    Text {
        objectName: "keyStatus"
        textFormat: Text.PlainText
        visible: section.field.status !== ""
        text: section.field.status
        font.pixelSize: 11
        color: Theme.textSecondary
    }
    // A link: Tab reaches it, Return or Space opens it, a screen reader reads it as a link.
    Text {
        id: registerLink
        objectName: "registerLink"
        textFormat: Text.PlainText
        text: qsTr("Get a free application key at ") + "acoustid.org"
        font.pixelSize: 11
        font.underline: linkHover.hovered || activeFocus
        color: Theme.gold
        activeFocusOnTab: true
        Accessible.role: Accessible.Link
        Accessible.name: text
        Accessible.focusable: true
        Keys.onReturnPressed: registerLink.open()
        Keys.onEnterPressed: registerLink.open()
        Keys.onSpacePressed: registerLink.open()
        HoverHandler {
            id: linkHover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler { onTapped: registerLink.open() }

        function open() {
            Qt.openUrlExternally("https://acoustid.org/new-application")
        }
        // The link's press action (Qt lists it for a link).
        function accessiblePressAction() {
            open()
        }
    }
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: Theme.textSecondary
        text: qsTr("With a key, “Find Album Info…” recognizes tracks by their sound, even when their tags are wrong. Without one it searches by name only.")
              + " "
              + qsTr("Register an application on acoustid.org (Applications › Register) and use its key, not your personal “API key”, which is only for submitting fingerprints.")
    }
}
