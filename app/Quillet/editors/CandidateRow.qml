import QtQuick
import QtQuick.Layouts
import QuilletUI

// One release that may be the album: its cover, title, artist and details, the score (gold from
// 80 %) and whether it was found by the tracks' sound or by name. Shows only; the list selects.
RowLayout {
    id: row

    required property string candidateId
    required property string title
    required property string artist
    required property string details
    required property url coverUrl
    required property string score
    required property bool strongScore
    required property bool bySound
    required property string matchKind

    spacing: 12

    ArtworkView {
        Layout.preferredWidth: 52
        Layout.preferredHeight: 52
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        url: row.coverUrl
        cornerRadius: 4
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 3
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: row.title
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Theme.cloud
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: row.artist
            elide: Text.ElideRight
            font.pixelSize: 12
            color: Theme.textSecondary
        }
        Text {
            objectName: "candidateDetails"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: row.details
            elide: Text.ElideRight
            font.pixelSize: 11
            color: Theme.textSecondary
        }
    }
    ColumnLayout {
        spacing: 4
        Text {
            objectName: "candidateScore"
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignRight
            text: row.score
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: row.strongScore ? Theme.gold : Theme.textSecondary
        }
        Text {
            objectName: "candidateKind"
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignRight
            text: row.bySound ? SymbolGlyphs.glyph("waveform") + " " + row.matchKind : row.matchKind
            font.pixelSize: 10
            color: row.bySound ? Theme.gold : Theme.textSecondary
        }
    }
}
