import QtQuick
import QuilletUI

// A circle filled with the gold gradient as it runs from the top-left to the bottom-right corner
// of the circle's square, drawn as a plain rectangle: the circle turned by 45 degrees, so that its
// top-to-bottom gradient runs along that diagonal. The circle spans the middle of the diagonal
// (from 0.146 to 0.854 of it), so its ends take the square's colours there. No effect item and no
// offscreen layer: a row of cards with a gold badge each stays light.
Rectangle {
    id: circle

    // The gold gradient at `share` of the way between two of its stops.
    function between(from, to, share) {
        return Qt.rgba(from.r + (to.r - from.r) * share, from.g + (to.g - from.g) * share,
                       from.b + (to.b - from.b) * share, 1)
    }
    // Half the diagonal less half the diameter, as a share of the diagonal, twice (a stop is half
    // the gradient away from the middle one).
    readonly property real endShare: 2 * (0.5 - 0.5 / Math.SQRT2)

    radius: width / 2
    rotation: -45
    gradient: Gradient {
        GradientStop {
            position: 0
            color: circle.between(Theme.goldGradientStart, Theme.gold, circle.endShare)
        }
        GradientStop { position: 0.5; color: Theme.gold }
        GradientStop {
            position: 1
            color: circle.between(Theme.goldGradientEnd, Theme.gold, circle.endShare)
        }
    }
}
