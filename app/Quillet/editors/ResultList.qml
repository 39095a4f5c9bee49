import QtQuick
import QtQuick.Controls
import QuilletUI
import Quillet

// The outcome of a tag edit, track by track: the summary line, then per track its title with the
// status symbol, the warning, the field changes (old struck through, then the new value) and
// "No changes for this track".
ListView {
    id: list

    required property ResultListModel result

    clip: true
    spacing: 10
    model: list.result.tracks
    header: Text {
        objectName: "resultSummary"
        textFormat: Text.PlainText
        width: list.width
        bottomPadding: 10
        leftPadding: 16
        rightPadding: 16
        topPadding: 12
        wrapMode: Text.Wrap
        text: list.result.summary
        font.pixelSize: 13
        color: Theme.textSecondary
    }

    delegate: Column {
        id: section

        required property string title
        required property string symbol
        required property string message
        required property var changes
        required property bool unchanged

        objectName: "resultTrack"
        x: 16
        width: list.width - 32
        spacing: 4

        Row {
            width: section.width
            Text {
                textFormat: Text.PlainText
                width: section.width - statusSymbol.width
                text: section.title
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.cloud
                elide: Text.ElideRight
            }
            Text {
                id: statusSymbol
                objectName: "resultSymbol"
                textFormat: Text.PlainText
                visible: section.symbol !== ""
                text: SymbolGlyphs.glyph(section.symbol)
                color: section.symbol === "pencil.circle" ? Theme.accent : Theme.good
                font.pixelSize: 13
            }
        }
        Text {
            objectName: "resultMessage"
            textFormat: Text.PlainText
            visible: section.message !== ""
            width: section.width
            wrapMode: Text.Wrap
            text: SymbolGlyphs.glyph("exclamationmark.triangle.fill") + " " + section.message
            color: Theme.warn
            font.pixelSize: 13
        }
        Repeater {
            model: section.changes
            delegate: Row {
                id: change
                required property var modelData
                objectName: "resultChange"
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    width: 90
                    text: change.modelData.label
                    color: Theme.textSecondary
                    font.pixelSize: 13
                }
                Text {
                    textFormat: Text.PlainText
                    width: (section.width - 90 - 30) / 2
                    text: change.modelData.old
                    font.strikeout: true
                    color: Theme.textSecondary
                    font.pixelSize: 13
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    text: SymbolGlyphs.glyph("arrow.right")
                    color: Theme.textSecondary
                    font.pixelSize: 11
                }
                Text {
                    textFormat: Text.PlainText
                    width: (section.width - 90 - 30) / 2
                    text: change.modelData["new"]
                    color: Theme.cloud
                    font.pixelSize: 13
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: section.unchanged
            text: qsTr("No changes for this track")
            color: Theme.textSecondary
            font.pixelSize: 13
        }
    }
}
