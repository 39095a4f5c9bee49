import QtQuick

// The soft shadow under a card's rounded cover (corner radius 12): black at opacity 0.35, offset
// 3 points down, blurred by 4 points, or by 10 while `raised` (a hovered card). Drawn from one
// picture shared by every card (a blurred rounded square whose middle is stretched), so a grid of
// cards draws its shadows without an effect, an offscreen layer or a picture of its own per card.
// Fill the cover with it and put the cover above it.
//
// The pictures are a 96-point rounded square, 16 points in from each edge of a 128-point square,
// with its alpha blurred by the deviation that a blur of that radius has (radius + 1) / 3.33:
//   convert -size 128x128 xc:none -fill black -draw "roundrectangle 16,16 111,111 12,12" \
//     -channel A -blur 0x1.5 +channel card-shadow.png        (0x3.3 for card-shadow-raised.png)
BorderImage {
    id: shadow

    property bool raised: false

    // The picture's margin around the square, and the stretch-free border at each edge (the
    // margin, the rounded corner and the blur's reach into the square).
    readonly property int pictureMargin: 16

    anchors.fill: parent
    anchors.margins: -pictureMargin
    anchors.topMargin: -pictureMargin + 3
    anchors.bottomMargin: -pictureMargin - 3
    source: raised ? Qt.resolvedUrl("images/card-shadow-raised.png")
                   : Qt.resolvedUrl("images/card-shadow.png")
    border { left: 40; top: 40; right: 40; bottom: 40 }
    opacity: 0.35
    smooth: true
}
