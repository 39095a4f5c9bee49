import QtQuick
import QtQuick.Controls
import QtTest
import Quillet
import QuilletUI
import SettingsTest

// The settings window's parts drawn off screen: the equaliser editor on a value of the harness.
Item {
    id: host
    width: 600
    height: 700

    Component {
        id: eqEditor
        EQEditor { width: 500; editor: Harness.eq }
    }

    TestCase {
        name: "EQEditor"
        when: windowShown

        function init() {
            Harness.setEQ(false, 0, 0, 0)
        }

        function test_dragging_a_handle_turns_the_equaliser_on_and_sets_the_gain() {
            const view = createTemporaryObject(eqEditor, host)
            const graph = findChild(view, "eqGraph")
            tryVerify(() => graph.height === 180)
            compare(Harness.eq.graphHeight, 180)
            const handle = findChild(view, "eqHandle2")
            // The handle sits at 8 kHz on the 0 dB line.
            compare(handle.x + handle.width / 2, graph.width * Math.log(8000 / 20) / Math.log(1000))
            compare(handle.y + handle.height / 2, 90)
            verify(!findChild(view, "eqSwitch").checked)
            verify(!findChild(view, "eqReset").enabled)
            compare(findChild(view, "eqCaption").text,
                    "Off or flat: the EQ is not in the signal path, playback stays bit-perfect.")

            mousePress(handle, handle.width / 2, handle.height / 2)
            compare(Harness.eq.dragging, 2)
            compare(handle.width, 30)
            verify(Harness.eqEnabled())
            // +6 dB is at y = 26.57 in the graph.
            mouseMove(handle, handle.width / 2, 26.57 - handle.y)
            mouseRelease(handle, handle.width / 2, 26.57 - handle.y)
            compare(Harness.eq.dragging, -1)
            compare(Harness.eqGain(2), 6)
            compare(findChild(view, "eqGain2").text, "+6.0 dB")
            verify(findChild(view, "eqSwitch").checked)
            verify(findChild(view, "eqCaption").text.startsWith("On: shapes the sound"))
            verify(findChild(view, "eqReset").enabled)
            tryCompare(handle, "width", 24)
            compare(handle.y + handle.height / 2, 16 + 148 / 14)
        }

        function test_reset_keeps_the_switch_and_then_disables_itself() {
            Harness.setEQ(true, 2, -3, 1.5)
            const view = createTemporaryObject(eqEditor, host)
            const reset = findChild(view, "eqReset")
            verify(reset.enabled)
            mouseClick(reset)
            compare([Harness.eqGain(0), Harness.eqGain(1), Harness.eqGain(2)], [0, 0, 0])
            verify(Harness.eqEnabled())
            verify(!reset.enabled)
            verify(findChild(view, "eqSwitch").checked)
            compare(findChild(view, "eqCaption").text,
                    "Off or flat: the EQ is not in the signal path, playback stays bit-perfect.")
        }

        function test_the_switch_and_changes_from_elsewhere_show_at_once() {
            const view = createTemporaryObject(eqEditor, host)
            const toggle = findChild(view, "eqSwitch")
            mouseClick(toggle)
            verify(Harness.eqEnabled())
            Harness.setEQ(false, -1.5, 0, 0)
            verify(!toggle.checked)
            compare(findChild(view, "eqGain0").text, "-1.5 dB")
        }
    }
}
