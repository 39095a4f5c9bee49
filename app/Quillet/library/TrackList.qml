pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The light track list: one row per track of `rows`, with disc headers and a second line as the
// model's `showDisc` and `showAlbum` ask. A double-click plays from the row, a right-click opens
// the menu of the row's track. Rows are built as they come into view.
Item {
    id: trackList

    required property TrackRowsModel rows

    implicitWidth: 480
    implicitHeight: list.contentHeight

    Component {
        id: menuComponent
        TrackMenu {}
    }

    // The menu shown last; it stays until the next one opens or the view goes.
    property TrackMenu menu: null

    // Pops up the menu for a right-click on `row`.
    function openMenu(row) {
        if (trackList.menu)
            trackList.menu.destroy()
        trackList.menu = menuComponent.createObject(trackList,
                                                    { menuModel: trackList.rows.listMenu(row) })
        trackList.menu.popup()
        return trackList.menu
    }

    ListView {
        id: list
        objectName: "trackRows"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: trackList.rows

        delegate: Column {
            id: entry

            required property int index
            required property string title
            required property string time
            required property string quality
            required property bool hiRes
            required property bool favorite
            required property bool available
            required property string mark
            required property bool current
            required property string trackNumber
            required property string subtitle
            required property bool hasSubtitle
            required property string discHeader
            required property int discHeaderTop

            objectName: "trackRow"
            width: ListView.view.width

            Text {
                objectName: "discHeader"
                textFormat: Text.PlainText
                visible: entry.discHeader !== ""
                topPadding: entry.discHeaderTop
                bottomPadding: 4
                text: entry.discHeader
                color: Theme.cloud
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }

            Item {
                width: parent.width
                height: line.height + 14

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: (mouse) => {
                        if (mouse.button === Qt.RightButton)
                            trackList.openMenu(entry.index)
                    }
                    onDoubleClicked: (mouse) => {
                        if (mouse.button === Qt.LeftButton)
                            trackList.rows.playFrom(entry.index)
                    }
                }

                Row {
                    id: line
                    x: 6
                    width: parent.width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    Item {
                        width: 26
                        height: texts.height
                        NowPlayingMark {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: entry.current
                            kind: entry.mark
                        }
                        Text {
                            objectName: "trackNumber"
                            textFormat: Text.PlainText
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !entry.current
                            text: entry.trackNumber
                            color: Theme.textSecondary
                            font.pixelSize: 12
                        }
                    }

                    Column {
                        id: texts
                        width: line.width - 26 - trailing.width - 2 * line.spacing
                        spacing: 2

                        Text {
                            objectName: "title"
                            textFormat: Text.PlainText
                            width: parent.width
                            text: entry.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: entry.available ? Theme.cloud : Theme.tertiaryLabel
                            font.pixelSize: 13
                        }
                        Text {
                            objectName: "secondLine"
                            textFormat: Text.PlainText
                            width: parent.width
                            visible: entry.hasSubtitle
                            text: entry.subtitle
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.textSecondary
                            font.pixelSize: 10
                        }
                    }

                    Row {
                        id: trailing
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12

                        Text {
                            objectName: "favoriteMark"
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            visible: entry.favorite
                            text: SymbolGlyphs.glyph("heart.fill")
                            color: Theme.accent
                            font.pixelSize: 10
                        }
                        QualityBadge {
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.quality
                            hiRes: entry.hiRes
                        }
                        // The font's digits are all of one width.
                        Text {
                            textFormat: Text.PlainText
                            width: 52
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignRight
                            text: entry.time
                            color: Theme.textSecondary
                            font.pixelSize: 12
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Theme.hairline
                opacity: 0.4
            }
        }
    }
}
