import QtQuick
import QtQuick.Controls
import QuilletUI

// The mark of a track row (the `mark` role of TrackRowsModel): a speaker on the zone's current
// track, with sound waves while the zone plays; a warning triangle, with a tooltip, on a track
// whose file is missing; nothing otherwise. It follows the model without animation.
Text {
    id: root
    textFormat: Text.PlainText

    required property string kind

    objectName: "nowPlayingMark"
    visible: kind !== ""
    text: kind === "playing" ? SymbolGlyphs.glyph("speaker.wave.2.fill")
        : kind === "paused" ? SymbolGlyphs.glyph("speaker.fill")
        : kind === "unavailable" ? SymbolGlyphs.glyph("exclamationmark.triangle")
        : ""
    color: kind === "unavailable" ? Theme.tertiaryLabel : Theme.accent
    font.pixelSize: 10

    ToolTip.text: qsTr("File unavailable")
    ToolTip.visible: root.kind === "unavailable" && hover.hovered

    HoverHandler {
        id: hover
    }
}
