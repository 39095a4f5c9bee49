pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import QuilletUI

// How the playing track's audio travels from the file to the device: the verdict, the chain of
// stages with a lossless or lossy mark on each, and the reasons when the path is not bit-perfect.
// The verdict and the marks are shown exactly as given. C++ callers set the properties from
// signalPathCardProperties() of a signal path. A screen reader reads the verdict as a heading and
// every text of the card, each stage's mark as "Lossless" or "Not lossless".
Item {
    id: root

    property bool bitPerfect: false
    // Maps with "kind", "title", "detail" and "lossless", in signal order.
    property var stages: []
    // Texts, in the engine's order.
    property var reasons: []

    readonly property var layout: SignalPathLayout.of(root.bitPerfect, root.stages, root.reasons)
    readonly property color verdictColour: root.layout.bitPerfect ? Theme.gold : Theme.warn

    implicitWidth: 360
    implicitHeight: content.implicitHeight + 40

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Theme.ink
        border.width: 1
        border.color: Theme.withOpacity(Theme.gold, 0.18)
    }

    Column {
        id: content
        x: 20
        y: 20
        width: root.width - 40
        spacing: 18

        Row {
            objectName: "header"
            spacing: 12

            Item {
                width: 40
                height: 40

                Rectangle {
                    objectName: "verdictBadge"
                    anchors.fill: parent
                    radius: 20
                    color: Theme.withOpacity(root.verdictColour, 0.14)
                }

                Text {
                    id: verdictSymbol
                    objectName: "verdictSymbol"
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: root.layout.verdictGlyph
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: Theme.warn
                    visible: !root.layout.bitPerfect
                }

                LinearGradient {
                    anchors.fill: verdictSymbol
                    source: verdictSymbol
                    visible: root.layout.bitPerfect
                    start: Qt.point(0, 0)
                    end: Qt.point(width, height)
                    gradient: GoldGradient {}
                }
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Eyebrow {
                    text: "Signal Path"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    objectName: "verdict"
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    text: root.layout.verdict
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: root.verdictColour
                }
            }
        }

        Column {
            width: content.width
            spacing: 0

            Repeater {
                id: stageRows
                objectName: "stageRows"
                model: root.layout.rows

                delegate: Row {
                    id: stageRow

                    required property var modelData
                    readonly property color markColour: modelData.lossless
                                                        ? Theme.withOpacity(Theme.gold, 0.75)
                                                        : Theme.warn

                    width: content.width
                    spacing: 14

                    Column {
                        width: 32

                        Item {
                            width: 32
                            height: 32

                            Rectangle {
                                objectName: "node"
                                anchors.fill: parent
                                radius: 16
                                color: Theme.ink
                                border.width: 1.2
                                border.color: stageRow.markColour
                            }

                            // Read as the mark it draws, not as its glyph.
                            Text {
                                objectName: "icon"
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                Accessible.role: Accessible.StaticText
                                Accessible.name: stageRow.modelData.lossless ? qsTr("Lossless")
                                                                             : qsTr("Not lossless")
                                text: stageRow.modelData.glyph
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: stageRow.modelData.lossless ? Theme.gold : Theme.warn
                            }
                        }

                        Rectangle {
                            objectName: "connector"
                            x: 16 - width / 2
                            width: 1.2
                            height: Math.max(14, texts.height - 32)
                            visible: stageRow.modelData.connectorBelow
                            gradient: Gradient {
                                GradientStop { position: 0; color: Theme.withOpacity(Theme.gold, 0.55) }
                                GradientStop { position: 1; color: Theme.withOpacity(Theme.gold, 0.15) }
                            }
                        }
                    }

                    Column {
                        id: texts
                        width: stageRow.width - 32 - stageRow.spacing
                        topPadding: 1
                        bottomPadding: 14
                        spacing: 3

                        // A kind the card does not know is shown as it comes: it wraps like
                        // the lines below it.
                        Text {
                            objectName: "caption"
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: texts.width
                            wrapMode: Text.Wrap
                            text: stageRow.modelData.caption
                            font.pointSize: 9.5 * 0.75
                            font.weight: Font.DemiBold
                            font.letterSpacing: 1.1
                            color: Theme.textSecondary
                        }

                        Text {
                            objectName: "title"
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: texts.width
                            text: stageRow.modelData.title
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.sand
                            wrapMode: Text.Wrap
                        }

                        Text {
                            objectName: "detail"
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: texts.width
                            text: stageRow.modelData.detail
                            font.pixelSize: 12
                            color: Theme.textSecondary
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "reasonsBox"
            width: content.width
            height: reasonList.implicitHeight + 24
            visible: root.layout.reasons.length > 0
            radius: 10
            color: Theme.withOpacity(Theme.slate, 0.6)

            Column {
                id: reasonList
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6

                Repeater {
                    objectName: "reasonRows"
                    model: root.layout.reasons

                    delegate: Row {
                        id: reasonRow

                        required property string modelData

                        width: reasonList.width
                        spacing: 8

                        Text {
                            id: infoSymbol
                            textFormat: Text.PlainText
                            text: SymbolGlyphs.glyph("info.circle")
                            font.pixelSize: 12
                            color: Theme.withOpacity(Theme.gold, 0.8)
                        }

                        Text {
                            objectName: "reason"
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: reasonRow.width - infoSymbol.width - reasonRow.spacing
                            text: reasonRow.modelData
                            font.pixelSize: 12
                            color: Theme.textSecondary
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
