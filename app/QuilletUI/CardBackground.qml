import QtQuick
import QuilletUI

// The background of a card: the surface colour in a rounded rectangle, no padding, no border.
// Put it behind the content (or use it as a control's background); the content pads itself.
Rectangle {
    color: Theme.surface
    radius: Theme.cornerRadius
}
