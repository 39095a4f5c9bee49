pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet
import QuilletUI

// The equaliser editor: the switch with its bit-perfect caption, the response graph with one
// draggable handle per band, the bands' gains and Reset. All of it comes from `editor`.
ColumnLayout {
    id: root

    required property EQEditorModel editor

    spacing: 14

    Switch {
        id: toggle
        objectName: "eqSwitch"
        Layout.fillWidth: true
        text: qsTr("Equalizer")
        Accessible.description: root.editor.caption
        checked: root.editor.enabled
        onToggled: root.editor.enabled = checked

        indicator: Rectangle {
            x: toggle.width - width
            y: (toggle.height - height) / 2
            implicitWidth: 38
            implicitHeight: 22
            radius: height / 2
            color: toggle.checked ? Theme.gold : Theme.hairline
            Rectangle {
                x: toggle.checked ? parent.width - width - 2 : 2
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                radius: 9
                color: Theme.cloud
            }
        }
        contentItem: Column {
            rightPadding: toggle.indicator.width + 8
            spacing: 2
            Text {
                textFormat: Text.PlainText
                text: toggle.text
                color: Theme.cloud
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "eqCaption"
                textFormat: Text.PlainText
                width: toggle.availableWidth - toggle.indicator.width - 8
                text: root.editor.caption
                color: Theme.textSecondary
                font.pixelSize: 11
                wrapMode: Text.WordWrap
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 180
        radius: 14
        color: Theme.surface

        Item {
            id: graph
            objectName: "eqGraph"
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 6

            Binding {
                target: root.editor
                property: "graphWidth"
                value: graph.width
            }
            Binding {
                target: root.editor
                property: "graphHeight"
                value: graph.height
            }

            Canvas {
                id: canvas
                anchors.fill: parent
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.lineWidth = 1
                    ctx.strokeStyle = Theme.hairline
                    ctx.beginPath()
                    ctx.moveTo(0, height / 2)
                    ctx.lineTo(width, height / 2)
                    ctx.stroke()
                    ctx.setLineDash([3, 4])
                    for (const x of root.editor.markers) {
                        ctx.beginPath()
                        ctx.moveTo(x, 8)
                        ctx.lineTo(x, height - 8)
                        ctx.stroke()
                    }
                    ctx.setLineDash([])
                    const points = root.editor.curve
                    if (points.length === 0)
                        return
                    ctx.lineWidth = 3
                    ctx.lineCap = "round"
                    ctx.lineJoin = "round"
                    ctx.strokeStyle = root.editor.enabled ? Theme.gold : Theme.textSecondary
                    ctx.globalAlpha = root.editor.enabled ? 1 : 0.5
                    ctx.beginPath()
                    ctx.moveTo(points[0].x, points[0].y)
                    for (let i = 1; i < points.length; ++i)
                        ctx.lineTo(points[i].x, points[i].y)
                    ctx.stroke()
                }
                Connections {
                    target: root.editor
                    function onCurveChanged() { canvas.requestPaint() }
                    function onGeometryChanged() { canvas.requestPaint() }
                }
            }

            Repeater {
                model: 3
                delegate: Item {
                    id: handle
                    required property int index
                    readonly property point centre: root.editor.handles[index]
                    readonly property real size: root.editor.dragging === index ? 30 : 24
                    objectName: "eqHandle" + index
                    x: centre.x - size / 2
                    y: centre.y - size / 2
                    width: size
                    height: size


                    // The shadow: black at half opacity, spread a little around the circle.
                    Rectangle {
                        anchors.centerIn: parent
                        width: parent.width + 8
                        height: width
                        radius: width / 2
                        color: "black"
                        opacity: 0.25
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: root.editor.enabled ? Theme.gold : Theme.textSecondary
                    }
                    // The band's handle: dragged, or worked with the keys (Tab reaches it, Up and
                    // Right raise the gain, Down and Left lower it); a slider for a screen reader,
                    // named by its band, its gain as description.
                    MouseArea {
                        id: handleArea
                        objectName: "eqHandleArea" + handle.index
                        anchors.fill: parent
                        preventStealing: true
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Slider
                        Accessible.name: root.editor.bandNames[handle.index]
                        Accessible.description: root.editor.gainTexts[handle.index]
                        Accessible.focusable: true
                        Accessible.onIncreaseAction: root.editor.increment(handle.index)
                        Accessible.onDecreaseAction: root.editor.decrement(handle.index)
                        Keys.onUpPressed: root.editor.increment(handle.index)
                        Keys.onRightPressed: root.editor.increment(handle.index)
                        Keys.onDownPressed: root.editor.decrement(handle.index)
                        Keys.onLeftPressed: root.editor.decrement(handle.index)
                        FocusRing {
                            visible: handleArea.activeFocus
                            radius: width / 2
                        }
                        onPressed: mouse => root.editor.drag(handle.index,
                                                             handle.mapToItem(graph, mouse.x, mouse.y).y)
                        onPositionChanged: mouse => root.editor.drag(handle.index,
                                                                     handle.mapToItem(graph, mouse.x, mouse.y).y)
                        onReleased: root.editor.endDrag()
                        onCanceled: root.editor.endDrag()
                    }
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 0
        Repeater {
            model: 3
            delegate: Column {
                id: bandColumn
                required property int index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.editor.bandNames[bandColumn.index].toUpperCase()
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.2
                }
                Text {
                    objectName: "eqGain" + bandColumn.index
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.editor.gainTexts[bandColumn.index]
                    color: Theme.cloud
                    font.pixelSize: 14
                }
            }
        }
    }

    OutlineButton {
        objectName: "eqReset"
        text: qsTr("Reset")
        enabled: root.editor.resetEnabled
        onClicked: root.editor.reset()
    }
}
