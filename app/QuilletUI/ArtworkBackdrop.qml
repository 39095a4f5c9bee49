pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import QuilletUI

// A blurred, full-bleed picture behind a page header, darkened towards the bottom so that text
// below stays readable. Without a loaded picture only the ink base and the gradient show.
Item {
    id: root

    property url url
    // The opacity of the blurred picture, 0 to 1.
    property real intensity: 1

    clip: true

    Rectangle {
        anchors.fill: parent
        color: Theme.ink
    }

    Image {
        id: picture
        anchors.fill: parent
        source: root.url
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        visible: false
    }

    FastBlur {
        id: blurred
        anchors.fill: parent
        source: picture
        radius: 70
        transparentBorder: false
        visible: false
    }

    HueSaturation {
        objectName: "pictureLayer"
        anchors.fill: parent
        source: blurred
        saturation: 0.25
        opacity: root.intensity
        visible: picture.status === Image.Ready
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.withOpacity(Theme.ink, 0.15) }
            GradientStop { position: 0.5; color: Theme.withOpacity(Theme.ink, 0.75) }
            GradientStop { position: 1; color: Theme.ink }
        }
    }
}
