import QtQuick

// The soft shadow under a card's rounded cover (corner radius 12): black at opacity 0.35, offset
// `drop` points down (3), blurred by `blur` points: 4, or 10 while `raised` (a hovered card), or 8
// (a mix card's). Drawn from one picture shared by every card (a blurred rounded square whose
// middle is stretched), so a grid of cards draws its shadows without an effect, an offscreen layer
// or a picture of its own per card. Fill the cover with it and put the cover above it; set its
// opacity for a darker or lighter shadow.
//
// The pictures are a 96-point rounded square, 16 points in from each edge of a 128-point square,
// with its alpha blurred by the deviation that a blur of that radius has (radius + 1) / 3.33:
//   convert -size 128x128 xc:none -fill black -draw "roundrectangle 16,16 111,111 12,12" \
//     -channel A -blur 0x1.5 +channel card-shadow.png
// (0x3.3 for card-shadow-raised.png, 0x2.7 and PNG32: for card-shadow-soft.png).
BorderImage {
    id: shadow

    property bool raised: false
    // 4, 8 or 10: the blurs there are pictures of.
    property int blur: raised ? 10 : 4
    property real drop: 3

    // The picture's margin around the square, and the stretch-free border at each edge (the
    // margin, the rounded corner and the blur's reach into the square).
    readonly property int pictureMargin: 16

    anchors.fill: parent
    anchors.margins: -pictureMargin
    anchors.topMargin: -pictureMargin + drop
    anchors.bottomMargin: -pictureMargin - drop
    source: blur >= 10 ? Qt.resolvedUrl("images/card-shadow-raised.png")
          : blur >= 8 ? Qt.resolvedUrl("images/card-shadow-soft.png")
          : Qt.resolvedUrl("images/card-shadow.png")
    border { left: 40; top: 40; right: 40; bottom: 40 }
    opacity: 0.35
    smooth: true
}
