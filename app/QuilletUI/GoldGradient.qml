import QtQuick
import QuilletUI

// The stops of the gold gradient; a LinearGradient runs it from the top-left to the bottom-right
// corner.
Gradient {
    GradientStop { position: 0; color: Theme.goldGradientStart }
    GradientStop { position: 0.5; color: Theme.gold }
    GradientStop { position: 1; color: Theme.goldGradientEnd }
}
