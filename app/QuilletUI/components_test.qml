import QtQuick
import QtTest
import QuilletUI

// The shared components drawn off screen: geometry, the phases of the artwork tiles, the button
// press states and the two badge looks.
Item {
    id: host
    width: 400
    height: 300

    // Two 4 by 4 pictures, red and blue.
    readonly property string red: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg=="
    readonly property string blue: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGNgYPiPhIjiAACOsw/xs6MvMwAAAABJRU5ErkJggg=="
    readonly property string missing: "file:///nonexistent/quillet-test-picture.png"
    // A red picture of 100 by 100.
    readonly property string bigRed: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAGQAAABkCAIAAAD/gAIDAAAAkElEQVR42u3QMQ0AAAjAsPk3DRb4eJpUQZviSIEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFmyZMlCgSxZsmTJQoEsWbJkyUKBLFnvFp4t6yugc3LNAAAAAElFTkSuQmCC"

    // The colour drawn at `x`, `y` of `item`, as "#rrggbb".
    function colourAt(item, x, y) {
        const pixel = testCase.grabImage(item).pixel(x, y)
        return Qt.rgba(pixel.r, pixel.g, pixel.b, 1).toString()
    }

    Component {
        id: artworkView
        ArtworkView {}
    }
    Component {
        id: backdrop
        ArtworkBackdrop {}
    }
    Component {
        id: goldButton
        GoldButton { text: "Play" }
    }
    Component {
        id: outlineButton
        OutlineButton { text: "Shuffle" }
    }
    Component {
        id: badge
        QualityBadge {}
    }

    TestCase {
        id: testCase
        name: "ArtworkView"
        when: windowShown

        function test_square_tile_in_a_wide_frame() {
            const view = createTemporaryObject(artworkView, host,
                                               { url: host.red, cornerRadius: 8, width: 200,
                                                 height: 120 })
            const tile = findChild(view, "tile")
            compare(tile.width, 120)
            compare(tile.height, 120)
            compare(tile.x, 40)
            compare(tile.y, 0)
            tryCompare(view, "showsPicture", true, 30000)
            compare(findChild(view, "picture").fillMode, Image.PreserveAspectCrop)
        }

        function test_placeholder_without_a_picture_data() {
            return [
                { tag: "no url", url: "" },
                { tag: "unreadable file", url: host.missing },
            ]
        }
        function test_placeholder_without_a_picture(data) {
            const view = createTemporaryObject(artworkView, host,
                                               { url: data.url, cornerRadius: 8, width: 100,
                                                 height: 100 })
            const picture = findChild(view, "picture")
            tryVerify(() => picture.status === Image.Null || picture.status === Image.Error, 30000)
            verify(!view.showsPicture)
            tryCompare(findChild(view, "placeholder"), "opacity", 1, 30000)
        }

        function test_new_url_shows_only_the_new_picture() {
            const view = createTemporaryObject(artworkView, host,
                                               { url: host.red, cornerRadius: 4, width: 40,
                                                 height: 40 })
            tryCompare(view, "showsPicture", true, 30000)
            const picture = findChild(view, "picture")
            const placeholder = findChild(view, "placeholder")
            view.url = host.missing
            // The old picture is dropped at once: the placeholder comes back.
            verify(!view.showsPicture)
            tryCompare(placeholder, "opacity", 1, 30000)
            view.url = host.blue
            tryCompare(view, "showsPicture", true, 30000)
            tryCompare(picture, "opacity", 1, 30000)
            tryCompare(placeholder, "opacity", 0, 30000)
            compare(host.colourAt(view, 20, 20), "#0000ff")
        }

        // The picture is drawn with its corners cut round, as the tile's own picture: no mask
        // and no offscreen layer per tile.
        function test_rounded_corners_without_an_effect_data() {
            return [
                { tag: "card", radius: 12, corner: 2, edge: 16 },
                { tag: "portrait", radius: 999, corner: 14, edge: 50 },
            ]
        }
        function test_rounded_corners_without_an_effect(data) {
            const view = createTemporaryObject(artworkView, host,
                                               { url: host.bigRed, cornerRadius: data.radius,
                                                 width: 100, height: 100 })
            const effects = []
            const walk = item => {
                if (item instanceof ShaderEffect || item instanceof ShaderEffectSource
                        || (item.layer && item.layer.enabled))
                    effects.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(view)
            compare(effects.length, 0)
            tryCompare(view, "showsPicture", true, 30000)
            tryCompare(findChild(view, "picture"), "opacity", 1, 30000)
            compare(host.colourAt(view, 50, 50), "#ff0000")
            compare(host.colourAt(view, 50, 1), "#ff0000")
            compare(host.colourAt(view, data.edge, 1), "#ff0000")
            verify(host.colourAt(view, data.corner, data.corner) !== "#ff0000")
        }

        // A tile of a mosaic rounds only the corners asked for, its picture and its placeholder
        // alike: the others meet their neighbours square.
        function test_only_the_corners_asked_are_round() {
            const view = createTemporaryObject(artworkView, host,
                                               { url: "", cornerRadius: 12, width: 100,
                                                 height: 100, corners: ArtworkImages.TopLeft
                                                 | ArtworkImages.BottomRight })
            const placeholder = String(Theme.surfaceRaised)
            tryCompare(findChild(view, "placeholder"), "opacity", 1, 30000)
            verify(host.colourAt(view, 1, 1) !== placeholder)
            verify(host.colourAt(view, 98, 98) !== placeholder)
            compare(host.colourAt(view, 98, 1), placeholder)
            compare(host.colourAt(view, 1, 98), placeholder)

            view.url = host.bigRed
            tryCompare(view, "showsPicture", true, 30000)
            tryCompare(findChild(view, "picture"), "opacity", 1, 30000)
            verify(host.colourAt(view, 1, 1) !== "#ff0000")
            verify(host.colourAt(view, 98, 98) !== "#ff0000")
            compare(host.colourAt(view, 98, 1), "#ff0000")
            compare(host.colourAt(view, 1, 98), "#ff0000")
        }
    }

    TestCase {
        name: "ArtworkBackdrop"
        when: windowShown

        function test_intensity_is_the_opacity_of_the_picture_layer_data() {
            return [ { tag: "hidden", intensity: 0 }, { tag: "opaque", intensity: 1 } ]
        }
        function test_intensity_is_the_opacity_of_the_picture_layer(data) {
            const view = createTemporaryObject(backdrop, host,
                                               { url: host.red, intensity: data.intensity,
                                                 width: 100, height: 100 })
            const layer = findChild(view, "pictureLayer")
            tryCompare(layer, "visible", true, 30000)
            compare(layer.opacity, data.intensity)
        }

        function test_failed_picture_leaves_the_base_and_gradient() {
            const view = createTemporaryObject(backdrop, host,
                                               { url: host.missing, width: 100, height: 100 })
            verify(!findChild(view, "pictureLayer").visible)
            waitForRendering(view)
            // Opaque ink at the bottom.
            compare(String(grabImage(view).pixel(50, 99)), String(Theme.ink))
        }
    }

    TestCase {
        name: "Buttons"
        when: windowShown

        function test_pressed_opacity_data() {
            return [
                { tag: "gold", component: goldButton, pressed: 0.8 },
                { tag: "outline", component: outlineButton, pressed: 0.7 },
            ]
        }
        function test_pressed_opacity(data) {
            const button = createTemporaryObject(data.component, host)
            compare(button.opacity, 1)
            mousePress(button)
            compare(button.down, true)
            compare(button.opacity, data.pressed)
            mouseRelease(button)
            compare(button.opacity, 1)
        }

        function test_padding_around_the_label() {
            const gold = createTemporaryObject(goldButton, host)
            compare(gold.width, gold.contentItem.implicitWidth + 36)
            compare(gold.height, gold.contentItem.implicitHeight + 18)
            const outline = createTemporaryObject(outlineButton, host)
            compare(outline.width, outline.contentItem.implicitWidth + 32)
            compare(outline.height, outline.contentItem.implicitHeight + 16)
        }
    }

    TestCase {
        name: "QualityBadge"
        when: windowShown

        function test_colours_data() {
            return [
                { tag: "16/48 plain", text: "16/48", hiRes: false },
                { tag: "16/88.2 gold", text: "16/88.2", hiRes: true },
                { tag: "24/44.1 gold", text: "24/44.1", hiRes: true },
            ]
        }
        function test_colours(data) {
            const view = createTemporaryObject(badge, host, { text: data.text, hiRes: data.hiRes })
            const label = findChild(view, "label")
            const outline = findChild(view, "outline")
            compare(label.text, data.text)
            // Compared as text: the colours pass through 8-bit channels on their way.
            const tone = data.hiRes ? Theme.accent : Theme.secondaryLabel
            compare(String(label.color), String(tone))
            compare(String(outline.border.color),
                    String(Theme.withOpacity(tone, data.hiRes ? 0.7 : 0.4)))
        }
    }

    TestCase {
        name: "Theme"
        when: windowShown

        function test_aliases_are_the_colours_they_name() {
            compare(Theme.background, Theme.ink)
            compare(Theme.surfaceRaised, Theme.slate)
            compare(Theme.accent, Theme.gold)
            compare(Theme.good, Theme.gold)
            compare(Theme.textPrimary, Theme.cloud)
            compare(Theme.gold, Qt.rgba(215 / 255, 183 / 255, 122 / 255, 1))
            compare(Theme.cornerRadius, 12)
        }
    }
}
