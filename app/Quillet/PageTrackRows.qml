pragma ComponentBehavior: Bound
import QtQuick
import QuilletUI

// A plain list of track rows (title, artist or album, time, quality), with disc headers where
// the disc number changes when asked. It stands in for the shared track list on the pages until
// that list is available; the pages use it only through `tracks`, `showAlbum` and `showDisc`.
Column {
    id: root

    // Rows of page_rows.hpp (trackRowRoles).
    required property var tracks
    property bool showAlbum: false
    property bool showDisc: false

    spacing: 0

    Repeater {
        model: root.tracks
        delegate: Column {
            id: row
            required property int index
            required property string title
            required property string artist
            required property string album
            required property var discNo
            required property string duration
            required property string quality
            required property bool available
            width: root.width

            Text {
                objectName: "discHeader"
                visible: root.showDisc && row.discNo !== undefined
                         && (row.index === 0
                             || root.tracks.value(row.index - 1, "discNo") !== row.discNo)
                text: qsTr("Disc %1").arg(row.discNo)
                topPadding: 10
                bottomPadding: 4
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }

            Item {
                objectName: "trackRow"
                width: row.width
                height: 30
                opacity: row.available ? 1 : 0.45

                Text {
                    anchors.left: parent.left
                    anchors.right: time.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: row.title + "  "
                    font.pixelSize: 13
                    color: Theme.cloud
                    Text {
                        x: parent.implicitWidth
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, parent.width - x)
                        elide: Text.ElideRight
                        text: root.showAlbum && row.album.length > 0
                              ? row.artist + " \u00b7 " + row.album : row.artist
                        font.pixelSize: 12
                        color: Theme.textSecondary
                    }
                }
                Text {
                    id: time
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.quality + "   " + row.duration
                    font.pixelSize: 12
                    color: Theme.textSecondary
                }
            }
        }
    }
}
