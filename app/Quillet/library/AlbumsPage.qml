pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The albums page: the focus chips, then every album that passes the focus in one grid, or the
// empty state. `app` is the app model (or anything with its change signals): the page refreshes
// when shown and when the library version or the focus changes.
Item {
    id: page

    required property AlbumsPageModel albumsPage
    required property QtObject app

    readonly property string title: qsTr("Albums")
    readonly property string subtitle: albumsPage.subtitle
    // The header above the grid shows the subtitle: the window's toolbar leaves it out.
    readonly property bool headerShowsSubtitle: true

    signal openAlbum(var albumId)

    Component.onCompleted: albumsPage.refresh()

    Connections {
        target: page.app
        ignoreUnknownSignals: true
        function onLibraryVersionChanged() { page.albumsPage.refresh() }
        function onFocusChanged() { page.albumsPage.refresh() }
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: 52

        Column {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter

            Text {
                textFormat: Text.PlainText
                text: page.title
                font.pixelSize: 17
                font.bold: true
                color: Theme.cloud
            }
            Text {
                objectName: "subtitle"
                textFormat: Text.PlainText
                text: page.subtitle
                font.pixelSize: 11
                color: Theme.textSecondary
            }
        }

        ComboBox {
            id: sortPicker
            objectName: "sortPicker"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            model: page.albumsPage.sortOptions
            textRole: "text"
            valueRole: "value"
            currentIndex: page.albumsPage.sortIndex
            displayText: qsTr("Sort") + ": " + currentText
            // In the page's dark palette, like the other controls of the window.
            background: Rectangle {
                implicitWidth: 140
                implicitHeight: 30
                radius: 6
                color: sortPicker.hovered ? Theme.surfaceRaised : Theme.surface
                border.color: Theme.hairline
            }
            contentItem: Text {
                textFormat: Text.PlainText
                leftPadding: 10
                rightPadding: sortPicker.indicator.width + 6
                text: sortPicker.displayText
                color: Theme.cloud
                font.pixelSize: 12
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            onActivated: index => page.albumsPage.sort = valueAt(index)
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Sort albums")
        }
    }

    FocusChips {
        id: focusChips
        objectName: "focusChips"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        chips: page.albumsPage.focusChips
    }

    AlbumGrid {
        objectName: "albumGrid"
        anchors.top: focusChips.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !page.albumsPage.showsEmptyState
        albums: page.albumsPage.albums
        onOpenAlbum: id => page.openAlbum(id)
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: page.albumsPage.showsEmptyState
        spacing: 8

        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: SymbolGlyphs.glyph("square.stack")
            font.pixelSize: 40
            color: Theme.textSecondary
        }
        Text {
            objectName: "emptyTitle"
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.albumsPage.emptyTitle
            font.pixelSize: 17
            font.bold: true
            color: Theme.cloud
        }
        Text {
            objectName: "emptyDescription"
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text !== ""
            text: page.albumsPage.emptyDescription
            font.pixelSize: 12
            color: Theme.textSecondary
        }
    }
}
