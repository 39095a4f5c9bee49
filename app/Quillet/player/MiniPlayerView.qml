pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import QuilletUI
import Quillet

// The mini player's column, 320 wide: the cover (with the keep-on-top and full-window buttons
// while the pointer rests on it), the titles, the progress, the transport, the signal-path
// summary and, when switched on, the queue. Its height follows the queue section.
Item {
    id: root

    required property MiniPlayerModel player
    required property WindowScenes scenes
    // What the signal-path popover shows; without it the popover stays closed.
    property Component signalPathContent: null

    readonly property int columnWidth: 320
    // The pointer is over the cover.
    property bool hover: false
    property bool showSignalPath: false

    width: columnWidth
    implicitWidth: columnWidth
    implicitHeight: column.implicitHeight

    component GlyphButton: AbstractButton {
        id: glyphButton
        property string symbol
        property color tint: Theme.cloud
        property int pixelSize: 15
        property string help
        // What a screen reader calls it: its help text, else what it does.
        property string name: help
        // For a switch (checkable): whether it is on, which a screen reader reads as checked. A
        // click only sends the command; the state follows the zone.
        property bool on: false
        checked: on
        onToggled: checked = Qt.binding(() => glyphButton.on)
        Accessible.name: name
        // Reached by Tab, not by a click: Space stays play and pause after a click.
        focusPolicy: Qt.TabFocus
        implicitWidth: Math.max(28, glyph.implicitWidth)
        implicitHeight: Math.max(28, glyph.implicitHeight)
        hoverEnabled: true
        ToolTip.visible: help !== "" && hovered
        ToolTip.delay: 600
        ToolTip.text: help
        contentItem: Text {
            id: glyph
            textFormat: Text.PlainText
            text: SymbolGlyphs.glyph(glyphButton.symbol)
            color: glyphButton.tint
            font.pixelSize: glyphButton.pixelSize
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: null
        FocusRing { visible: glyphButton.visualFocus }
    }

    Shortcut {
        sequence: "Space"
        enabled: root.player.canPlayPause
        onActivated: root.player.playPause()
    }

    // The progress is read again twice a second while the player is shown.
    Timer {
        interval: 500
        repeat: true
        running: root.visible
        triggeredOnStart: true
        onTriggered: root.player.tick()
    }

    Column {
        id: column
        width: root.columnWidth
        spacing: 0

        // ----- cover
        Item {
            id: cover
            objectName: "cover"
            width: root.columnWidth
            height: root.columnWidth
            clip: true

            ArtworkView {
                anchors.fill: parent
                url: root.player.artworkUrl
                cornerRadius: 0
            }
            HoverHandler {
                onHoveredChanged: root.hover = hovered
            }
            Rectangle {
                width: parent.width
                height: parent.height / 2
                opacity: root.hover ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.65) }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
            RowLayout {
                x: 14
                y: 30
                width: parent.width - 28
                spacing: 14
                visible: root.hover

                GlyphButton {
                    objectName: "keepOnTop"
                    symbol: root.player.onTopSymbol
                    pixelSize: 13
                    help: root.player.onTopHelp
                    onClicked: root.player.toggleOnTop()
                }
                Item { Layout.fillWidth: true }
                GlyphButton {
                    objectName: "fullWindow"
                    symbol: "arrow.up.left.and.arrow.down.right"
                    pixelSize: 13
                    help: qsTr("Full window (Ctrl+Shift+F)")
                    onClicked: root.scenes.switchTo("main")
                }
            }
        }

        // ----- controls
        Column {
            width: root.columnWidth
            topPadding: 14
            bottomPadding: 14
            spacing: 10

            Column {
                x: 16
                width: parent.width - 32
                spacing: 3
                Text {
                    objectName: "title"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: root.player.title
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.cloud
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "subtitle"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: root.player.subtitle
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.textSecondary
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            // Progress: a click, or the end of a drag, seeks; nothing moves while dragging.
            Column {
                x: 16
                width: parent.width - 32
                spacing: 4

                Item {
                    id: bar
                    objectName: "progressBar"
                    width: parent.width
                    height: 4
                    Rectangle {
                        anchors.fill: parent
                        radius: 2
                        color: Theme.slate
                    }
                    Rectangle {
                        objectName: "progressFill"
                        width: bar.width * root.player.fraction
                        height: bar.height
                        radius: 2
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Theme.goldGradientStart }
                            GradientStop { position: 0.5; color: Theme.gold }
                            GradientStop { position: 1; color: Theme.goldGradientEnd }
                        }
                    }
                    MouseArea {
                        // A little taller than the bar, so that it is easy to hit.
                        anchors.fill: parent
                        anchors.topMargin: -6
                        anchors.bottomMargin: -6
                        // A slider for a screen reader: the position as a fraction of the track.
                        readonly property real value: root.player.fraction
                        readonly property real minimumValue: 0
                        readonly property real maximumValue: 1
                        Accessible.role: Accessible.Slider
                        Accessible.name: qsTr("Position")
                        onReleased: mouse => root.player.seekAt(mouse.x, bar.width)
                    }
                }
                RowLayout {
                    width: parent.width
                    Text {
                        objectName: "elapsed"
                        textFormat: Text.PlainText
                        text: root.player.elapsedText
                        color: Theme.textSecondary
                        font.pixelSize: 10
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "remaining"
                        textFormat: Text.PlainText
                        text: root.player.remainingText
                        color: Theme.textSecondary
                        font.pixelSize: 10
                    }
                }
            }

            RowLayout {
                x: 24
                width: parent.width - 48
                spacing: 0
                GlyphButton {
                    objectName: "shuffle"
                    symbol: "shuffle"
                    tint: root.player.shuffle ? Theme.gold : Theme.textSecondary
                    name: qsTr("Shuffle")
                    checkable: true
                    on: root.player.shuffle
                    onClicked: root.player.toggleShuffle()
                }
                Item { Layout.fillWidth: true }
                GlyphButton {
                    objectName: "previous"
                    symbol: "backward.fill"
                    name: qsTr("Previous")
                    onClicked: root.player.previous()
                }
                Item { Layout.fillWidth: true }
                AbstractButton {
                    id: playPause
                    objectName: "playPause"
                    focusPolicy: Qt.TabFocus
                    enabled: root.player.canPlayPause
                    implicitWidth: 44
                    implicitHeight: 44
                    opacity: enabled ? 1 : 0.4
                    Accessible.name: root.player.playing ? qsTr("Pause") : qsTr("Play")
                    onClicked: root.player.playPause()
                    FocusRing { visible: playPause.visualFocus; radius: width / 2 }
                    background: Item {
                        Rectangle { id: disc; anchors.fill: parent; radius: width / 2; visible: false }
                        LinearGradient {
                            anchors.fill: parent
                            source: disc
                            start: Qt.point(0, 0)
                            end: Qt.point(width, height)
                            gradient: GoldGradient {}
                        }
                    }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: SymbolGlyphs.glyph(root.player.playPauseSymbol)
                        color: Theme.ink
                        font.pixelSize: 17
                        font.weight: Font.Bold
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                Item { Layout.fillWidth: true }
                GlyphButton {
                    objectName: "next"
                    symbol: "forward.fill"
                    name: qsTr("Next")
                    onClicked: root.player.next()
                }
                Item { Layout.fillWidth: true }
                GlyphButton {
                    objectName: "queueToggle"
                    symbol: "list.bullet"
                    tint: root.player.showQueue ? Theme.gold : Theme.textSecondary
                    help: root.player.queueHelp
                    onClicked: root.player.toggleShowQueue()
                }
            }

            AbstractButton {
                id: signalButton
                objectName: "signalPath"
                visible: root.player.hasTrack
                anchors.horizontalCenter: parent.horizontalCenter
                focusPolicy: Qt.TabFocus
                Accessible.name: qsTr("Signal Path")
                onClicked: root.showSignalPath = !root.showSignalPath
                background: null
                FocusRing { visible: signalButton.visualFocus }
                contentItem: Row {
                    spacing: 5
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        radius: 3
                        color: root.player.statusColor
                    }
                    Repeater {
                        model: [root.player.qualityText, "\u00B7", root.player.statusWord]
                        Text {
                            textFormat: Text.PlainText
                            required property string modelData
                            text: modelData
                            color: root.player.statusColor
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                    }
                }

                SignalPathPopover {
                    objectName: "signalPathPopover"
                    visible: root.showSignalPath && root.signalPathContent !== null
                    onClosed: root.showSignalPath = false
                    content: root.signalPathContent
                }
            }
        }

        // ----- queue: slides in from the top and fades while the window's height follows it
        Item {
            id: queueSection
            objectName: "queueSection"
            width: root.columnWidth
            height: root.player.showQueue ? queueColumn.implicitHeight : 0
            implicitHeight: height
            clip: true
            Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }

            Column {
                id: queueColumn
                width: parent.width
                y: queueSection.height - implicitHeight
                opacity: root.player.showQueue ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 250 } }

                Rectangle { width: parent.width; height: 1; color: Theme.hairline }
                Rectangle {
                    width: parent.width
                    height: queueBody.implicitHeight
                    color: Theme.surface
                    Column {
                        id: queueBody
                        width: parent.width
                        RowLayout {
                            x: 16
                            width: parent.width - 32
                            height: header.implicitHeight + 20
                            Eyebrow { id: header; text: qsTr("Up Next") }
                            Item { Layout.fillWidth: true }
                            Text {
                                objectName: "count"
                                textFormat: Text.PlainText
                                text: root.player.countText
                                color: Theme.textSecondary
                                font.pixelSize: 11
                            }
                        }
                        Item {
                            width: parent.width
                            height: 260
                            ListView {
                                id: queueList
                                objectName: "queueList"
                                anchors.fill: parent
                                clip: true
                                model: root.player.queueRows
                                ScrollBar.vertical: ScrollBar {}
                                delegate: queueRow
                                // A list for the keyboard and a screen reader: Tab comes to its
                                // current row (first the playing one) while it has rows, the arrow
                                // keys move it, Return plays it, Delete removes it, and the menu key
                                // or Shift+F10 opens its menu.
                                currentIndex: -1
                                highlightFollowsCurrentItem: false
                                activeFocusOnTab: count > 0
                                Accessible.role: Accessible.List
                                Accessible.name: qsTr("Up Next")
                                onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0)
                                                          currentIndex = Math.max(0, root.player.currentRow)
                                Keys.onReturnPressed: if (currentItem) root.player.jumpTo(currentItem.position)
                                Keys.onEnterPressed: if (currentItem) root.player.jumpTo(currentItem.position)
                                Keys.onDeletePressed: if (currentItem) root.player.remove(currentItem.position)
                                Keys.onPressed: event => {
                                    if ((event.key === Qt.Key_Menu
                                         || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier))
                                            && currentItem) {
                                        currentItem.openMenu()
                                        event.accepted = true
                                    }
                                }
                                // When the list comes on screen, the current row goes to the top;
                                // later changes of the current row do not move it.
                                property bool shown: false
                                function showCurrent() {
                                    if (root.player.currentRow >= 0)
                                        positionViewAtIndex(root.player.currentRow, ListView.Beginning)
                                }
                                Component.onCompleted: {
                                    shown = root.player.showQueue
                                    if (shown) Qt.callLater(showCurrent)
                                }
                                // A new queue replaces all rows: the list keeps the row at its top
                                // once the new rows are laid out.
                                property int keptRow: -1
                                property int keptCurrent: -1
                                function restoreTop() {
                                    if (keptRow >= 0)
                                        positionViewAtIndex(Math.min(keptRow, count - 1), ListView.Beginning)
                                }
                                Connections {
                                    target: root.player.queueRows
                                    function onModelAboutToBeReset() {
                                        queueList.keptRow = queueList.indexAt(1, queueList.contentY + 1)
                                        queueList.keptCurrent = queueList.currentIndex
                                    }
                                    function onModelReset() {
                                        Qt.callLater(queueList.restoreTop)
                                        // The keys stay on the row they were on.
                                        if (queueList.keptCurrent >= 0 && queueList.count > 0)
                                            queueList.currentIndex = Math.min(queueList.keptCurrent,
                                                                              queueList.count - 1)
                                    }
                                }
                                Connections {
                                    target: root.player
                                    function onOptionsChanged() {
                                        if (root.player.showQueue && !queueList.shown)
                                            queueList.showCurrent()
                                        queueList.shown = root.player.showQueue
                                    }
                                }
                            }
                            Text {
                                objectName: "queueEmpty"
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                visible: queueList.count === 0
                                text: qsTr("Queue is empty")
                                color: Theme.textSecondary
                                font.pixelSize: 13
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: queueRow
        FocusScope {
            id: row
            objectName: "miniQueueRow"
            required property int index
            required property var position
            required property string title
            required property string artist
            required property url artworkUrl
            required property string durationText
            required property bool current
            required property bool played

            width: ListView.view ? ListView.view.width : root.columnWidth
            height: 42
            opacity: played ? 0.45 : 1

            Rectangle {
                anchors.fill: parent
                color: row.current ? Qt.rgba(Theme.gold.r, Theme.gold.g, Theme.gold.b, 0.08)
                                   : "transparent"
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 10
                ArtworkView {
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 30
                    url: row.artworkUrl
                    cornerRadius: 4
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 1
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: row.title
                        color: row.current ? Theme.gold : Theme.cloud
                        font.pixelSize: 12
                        font.weight: row.current ? Font.DemiBold : Font.Normal
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: row.artist
                        color: Theme.textSecondary
                        font.pixelSize: 11
                        elide: Text.ElideRight
                    }
                }
                Text {
                    id: rowEnd
                    objectName: "rowEnd"
                    textFormat: Text.PlainText
                    readonly property bool waving: row.current && root.player.playing
                    text: waving ? SymbolGlyphs.glyph("waveform") : row.durationText
                    color: waving ? Theme.gold : Theme.textSecondary
                    font.pixelSize: 11
                    SequentialAnimation on opacity {
                        running: rowEnd.waving
                        loops: Animation.Infinite
                        NumberAnimation { to: 0.35; duration: 450 }
                        NumberAnimation { to: 1; duration: 450 }
                        onStopped: rowEnd.opacity = 1
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                // The row's part that holds the list's keyboard focus, for a screen reader the
                // list's entry: its press action plays it, as a double click does.
                focus: true
                Accessible.role: Accessible.ListItem
                Accessible.name: row.title + " — " + row.artist
                Accessible.description: row.current ? qsTr("Playing") : ""
                Accessible.focusable: true
                Accessible.selectable: true
                // The list has no selection: the playing entry is the chosen one.
                Accessible.selected: row.current
                Accessible.onPressAction: root.player.jumpTo(row.position)
                onDoubleClicked: mouse => {
                    if (mouse.button === Qt.LeftButton) root.player.jumpTo(row.position)
                }
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton) rowMenu.popup()
                }
            }
            // The keyboard focus.
            Rectangle {
                anchors.fill: parent
                visible: row.activeFocus
                color: "transparent"
                border.color: Theme.accent
                border.width: 2
            }
            // The row's menu, at the row: the menu key.
            function openMenu() {
                rowMenu.popup(row, 16, row.height / 2)
            }
            Menu {
                id: rowMenu
                objectName: "rowMenu"
                // The keys go back to the list, where the menu came from.
                onClosed: if (row.ListView.view) row.ListView.view.forceActiveFocus()
                MenuItem { text: qsTr("Play"); onTriggered: root.player.jumpTo(row.position) }
                MenuItem { text: qsTr("Remove"); onTriggered: root.player.remove(row.position) }
            }
        }
    }
}
