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

    Component {
        id: audioTab
        AudioSettings { width: 520; height: 650 }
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

    TestCase {
        name: "AudioSettings"
        when: windowShown

        function init() {
            Harness.newApp()
        }

        function pick(box, index) {
            box.popup.open()
            tryVerify(() => box.popup.opened)
            const item = box.popup.contentItem.itemAtIndex(index)
            verify(item)
            mouseClick(item)
            tryVerify(() => !box.popup.visible)
        }

        function test_the_pickers_show_and_set_the_players_output() {
            const view = createTemporaryObject(audioTab, host, { audio: Harness.audioSettings() })
            const devices = findChild(view, "devicePicker")
            compare(devices.count, 3)
            compare(devices.currentText, "System Default")
            const section = findChild(view, "deviceSection")
            verify(section.visible)
            compare(section.header, "USB DAC")
            const replayGain = findChild(view, "replayGainPicker")
            compare(replayGain.currentText, "Automatic (off)")

            pick(devices, 2)
            compare(Harness.playerDeviceUID(), "speakers")
            compare(devices.currentText, "Built-in Speakers (Built-in)")
            compare(section.header, "Built-in Speakers")
            compare(replayGain.currentText, "Automatic (on)")

            pick(replayGain, 2)
            compare(Harness.replayGainChoice("speakers"), "off")
            compare(replayGain.currentText, "Off")
            pick(devices, 1)
            compare(replayGain.currentText, "Automatic (off)")
            pick(replayGain, 1)
            compare(Harness.replayGainChoice("usb"), "on")
            pick(replayGain, 0)
            compare(Harness.replayGainChoice("usb"), "automatic")
            compare(replayGain.currentIndex, 0)
        }

        function test_exclusive_access_and_the_equaliser_act_on_the_player() {
            const view = createTemporaryObject(audioTab, host, { audio: Harness.audioSettings() })
            const exclusive = findChild(view, "exclusiveToggle")
            compare(exclusive.checked, Harness.playerExclusive())
            const was = exclusive.checked
            mouseClick(exclusive)
            compare(Harness.playerExclusive(), !was)

            const handle = findChild(view, "eqHandle0")
            tryVerify(() => handle.width === 24)
            verify(!Harness.playerEQEnabled())
            mousePress(handle, handle.width / 2, handle.height / 2)
            mouseRelease(handle, handle.width / 2, handle.height / 2)
            verify(Harness.playerEQEnabled())
            compare(Harness.playerEQGain(0), 0)
            verify(findChild(view, "eqSwitch").checked)

            Harness.setPlayerEQ(false, 0, 4.5, 0)
            compare(findChild(view, "eqGain1").text, "+4.5 dB")
            verify(!findChild(view, "eqSwitch").checked)
        }
    }
}
