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

    Text { id: plainName; textFormat: Text.PlainText }
    Component {
        id: fetchingText
        Text { textFormat: Text.RichText }
    }
    Component {
        id: eqEditor
        EQEditor { width: 500; editor: Harness.eq }
    }

    Component {
        id: audioTab
        AudioSettings { width: 520; height: 650 }
    }

    Component {
        id: libraryTab
        LibrarySettings { width: 520; height: 650 }
    }

    Component {
        id: settingsWindow
        SettingsWindow {}
    }

    TestCase {
        name: "EQEditor"
        when: windowShown

        function init() {
            Harness.setEQ(false, 0, 0, 0)
        }

        // By keys alone: Tab comes to each band's handle, a slider named by its band; Up and
        // Right raise its gain, Down and Left lower it.
        function test_the_handles_are_sliders_worked_with_keys() {
            const view = createTemporaryObject(eqEditor, host)
            const toggle = findChild(view, "eqSwitch")
            toggle.forceActiveFocus()
            for (let band = 0; band < 3; ++band) {
                const area = findChild(view, "eqHandleArea" + band)
                compare(area.Accessible.role, Accessible.Slider)
                compare(area.Accessible.name, Harness.eq.bandNames[band])
                for (let i = 0; i < 6 && !area.activeFocus; ++i)
                    keyClick(Qt.Key_Tab)
                verify(area.activeFocus, "Tab reaches band " + band)
                for (const [key, step] of [[Qt.Key_Up, 1], [Qt.Key_Right, 1],
                                           [Qt.Key_Down, -1], [Qt.Key_Left, -1]]) {
                    const before = Harness.eqGain(band)
                    keyClick(key)
                    verify(step * (Harness.eqGain(band) - before) > 0,
                           "band " + band + ", key " + key + ": " + Harness.eqGain(band))
                }
            }
        }

        function test_dragging_a_handle_turns_the_equaliser_on_and_sets_the_gain() {
            const view = createTemporaryObject(eqEditor, host)
            const graph = findChild(view, "eqGraph")
            tryVerify(() => graph.height === 180, 30000)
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
            tryCompare(handle, "width", 24, 30000)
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
            tryVerify(() => box.popup.opened, 30000)
            const item = box.popup.contentItem.itemAtIndex(index)
            verify(item)
            mouseClick(item)
            tryVerify(() => !box.popup.visible, 30000)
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
            tryVerify(() => handle.width === 24, 30000)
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

    TestCase {
        name: "LibrarySettings"
        when: windowShown

        function init() {
            Harness.newApp()
        }

        function test_with_nothing_found_only_this_computer_is_offered() {
            const view = createTemporaryObject(libraryTab, host,
                                               { library: Harness.librarySettings("") })
            const picker = findChild(view, "sourcePicker")
            compare(picker.count, 1)
            compare(picker.currentText, "This Computer")
            compare(findChild(view, "discoveryStatus").text, "No servers found on the network yet.")
            verify(!findChild(view, "scanStatus").visible)
            verify(Harness.connectApp())
            const status = findChild(view, "scanStatus")
            compare(status.text, "12 tracks")
            verify(status.visible)
            // In the row of the two buttons, after them, whole and inside the tab.
            const reread = findChild(view, "rereadButton")
            waitForRendering(view)
            const buttonBox = reread.mapToItem(view, 0, 0)
            const statusBox = status.mapToItem(view, 0, 0)
            verify(Math.abs(statusBox.y + status.height / 2 - buttonBox.y - reread.height / 2) < 2,
                   "beside the buttons: " + statusBox.y + " + " + status.height + " / " + buttonBox.y
                   + " + " + reread.height)
            verify(statusBox.x + status.width - status.contentWidth >= buttonBox.x + reread.width,
                   "after the buttons: " + (statusBox.x + status.width - status.contentWidth)
                   + " < " + (buttonBox.x + reread.width))
            verify(statusBox.x + status.width <= view.width, "inside the tab")
            verify(!status.truncated)

            verify(Harness.discover("Den", "http://192.168.1.20:8840"))
            compare(picker.count, 2)
            compare(findChild(view, "discoveryStatus").text, "Found 1 server(s) with Bonjour.")
            picker.popup.open()
            tryVerify(() => picker.popup.opened, 30000)
            mouseClick(picker.popup.contentItem.itemAtIndex(1))
            compare(Harness.source(), "remote Den http://192.168.1.20:8840")
            compare(picker.currentText, "Den (network)")
        }

        // A server's name comes from the network: with markup in it, the picker shows it as
        // typed, and an <img> in it never makes the app fetch its address.
        function test_a_server_named_with_markup_is_shown_as_typed_and_fetches_nothing() {
            const sink = Harness.listener()
            const img = "<img src=\"http://127.0.0.1:" + sink.port + "/x\">"
            const view = createTemporaryObject(libraryTab, host,
                                               { library: Harness.librarySettings("") })
            const picker = findChild(view, "sourcePicker")
            verify(Harness.connectApp())
            verify(Harness.discover(img, "http://192.168.1.20:8840"))
            compare(picker.count, 2)
            picker.popup.open()
            tryVerify(() => picker.popup.opened, 30000)
            for (const shown of [img + " (network)"]) {
                let label = null
                for (let i = 0; i < picker.count; ++i) {
                    const entry = picker.popup.contentItem.itemAtIndex(i)
                    if (entry && entry.contentItem.text.replace(/&&/g, "&") === shown)
                        label = entry.contentItem
                }
                verify(label !== null, shown)
                plainName.font = label.font
                plainName.text = shown
                fuzzyCompare(label.implicitWidth - label.leftPadding - label.rightPadding,
                             plainName.implicitWidth, 1, shown)
            }
            mouseClick(picker.popup.contentItem.itemAtIndex(picker.find(img + " (network)")))
            compare(picker.currentText, img + " (network)")
            compare(picker.contentItem.text, img + " (network)")

            // The same address in rich text is fetched: the listener sees it, and nothing else.
            createTemporaryObject(fetchingText, host, { text: img.replace("/x", "/control") })
            tryVerify(() => sink.connections === 1, 30000)
            wait(200)
            compare(sink.connections, 1)
        }

        function test_a_typed_address_connects_and_shows_as_its_own_entry() {
            const view = createTemporaryObject(libraryTab, host,
                                               { library: Harness.librarySettings("") })
            const field = findChild(view, "addressField")
            const button = findChild(view, "connectButton")
            verify(!button.enabled)
            field.forceActiveFocus()
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Space)
            verify(!button.enabled)
            field.clear()
            for (const c of "192.168.1.50")
                keyClick(c)
            compare(field.text, "192.168.1.50")
            verify(button.enabled)
            mouseClick(button)
            compare(Harness.source(), "remote 192.168.1.50 http://192.168.1.50:8840")
            const picker = findChild(view, "sourcePicker")
            compare(picker.count, 2)
            compare(picker.currentText, "192.168.1.50")
            compare(field.text, "192.168.1.50")
        }

        function test_remote_access_shows_the_help_and_this_computers_address() {
            const view = createTemporaryObject(libraryTab, host,
                                               { library: Harness.librarySettings("192.168.1.5") })
            verify(Harness.connectApp())
            const help = findChild(view, "remoteHelp")
            const line = findChild(view, "addressLine")
            verify(!help.visible)
            verify(!line.visible)
            const launches = Harness.launches()
            mouseClick(findChild(view, "allowRemoteSwitch"))
            verify(Harness.allowRemote())
            compare(Harness.launches(), launches + 1)
            verify(help.visible)
            verify(line.visible)
            compare(line.text, "This computer's address: http://192.168.1.5:8840 (type it on the other device if it is not found)")
            mouseClick(findChild(view, "allowRemoteSwitch"))
            verify(!Harness.allowRemote())
            verify(!help.visible)
            verify(!line.visible)
        }

        function test_without_an_address_the_line_is_left_out() {
            const view = createTemporaryObject(libraryTab, host,
                                               { library: Harness.librarySettings("") })
            mouseClick(findChild(view, "allowRemoteSwitch"))
            verify(findChild(view, "remoteHelp").visible)
            verify(!findChild(view, "addressLine").visible)
        }

        function test_the_rescan_buttons_ask_the_current_server() {
            const view = createTemporaryObject(libraryTab, host,
                                               { library: Harness.librarySettings("") })
            verify(Harness.connectApp())
            compare(findChild(view, "musicFolder").text, "/home/me/Music")
            compare(findChild(view, "folderDialog").currentFolder, "file:///home/me/Music")
            mouseClick(findChild(view, "rescanButton"))
            mouseClick(findChild(view, "rereadButton"))
            tryVerify(() => Harness.posts().length === 2, 30000)
            compare(Harness.posts().sort(), ["/api/library/rescan?full=false",
                                             "/api/library/rescan?full=true"])
        }
    }

    TestCase {
        name: "SettingsWindow"
        when: windowShown

        function init() {
            Harness.newApp()
        }

        function test_the_window_holds_the_library_and_audio_tabs() {
            const window = createTemporaryObject(settingsWindow, host,
                                                 { settings: Harness.settingsWindow() })
            window.open()
            tryVerify(() => window.visible, 30000)
            compare(window.width, 520)
            compare(window.height, 400)
            // First placed in the middle of its screen, not wherever the window manager likes (a
            // corner of the screen).
            const screen = window.screen
            fuzzyCompare(window.x + window.width / 2, screen.virtualX + screen.width / 2, 1)
            fuzzyCompare(window.y + window.height / 2, screen.virtualY + screen.height / 2, 1)
            const tabs = findChild(window.contentItem, "settingsTabs")
            compare(tabs.count, 2)
            verify(tabs.itemAt(0).text.endsWith("Library"))
            verify(tabs.itemAt(1).text.endsWith("Audio"))
            compare(tabs.currentIndex, 0)
            const library = findChild(window.contentItem, "libraryTab")
            const audio = findChild(window.contentItem, "audioTab")
            verify(library.visible)
            verify(!audio.visible)
            compare(findChild(library, "sourcePicker").currentText, "This Computer")

            mouseClick(tabs.itemAt(1))
            compare(tabs.currentIndex, 1)
            tryVerify(() => audio.visible, 30000)
            compare(findChild(audio, "devicePicker").currentText, "System Default")
        }

        function test_the_library_tab_holds_the_acoustid_key_field() {
            const window = createTemporaryObject(settingsWindow, host,
                                                 { settings: Harness.settingsWindow() })
            window.open()
            tryVerify(() => window.visible, 30000)
            const library = findChild(window.contentItem, "libraryTab")
            const key = findChild(library, "acoustidKey")
            verify(key !== null, "the AcoustID key field is in the Library tab")
            verify(key.visible)
        }

        function test_a_newly_opened_window_starts_on_the_library_tab_with_no_typed_address() {
            const model = Harness.settingsWindow()
            const window = createTemporaryObject(settingsWindow, host, { settings: model })
            window.open()
            tryVerify(() => window.visible, 30000)
            model.library.manualURL = "192.168.1.9"
            const tabs = findChild(window.contentItem, "settingsTabs")
            tabs.currentIndex = 1
            // Opening the open window keeps its tab.
            window.open()
            compare(tabs.currentIndex, 1)
            window.close()
            tryVerify(() => !window.visible, 30000)
            compare(model.library.manualURL, "")
            window.open()
            tryVerify(() => window.visible, 30000)
            compare(tabs.currentIndex, 0)
            compare(findChild(window.contentItem, "addressField").text, "")
        }
    }
}
