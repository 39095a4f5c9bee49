pragma ComponentBehavior: Bound
import QtQuick
import QuilletUI

// The artist page's "About" card: short facts, the biography with its source and the artist's
// pages elsewhere. All state lives in `about`; it loads while the section exists. Without
// anything to say, or after a failed load, the section takes no space.
Item {
    id: section

    required property ArtistAboutSectionModel about

    visible: about.visible
    implicitHeight: visible ? card.implicitHeight : 0
    height: implicitHeight

    Component.onCompleted: about.appear()
    Component.onDestruction: about.disappear()

    CardBackground { anchors.fill: parent }

    Column {
        id: card
        objectName: "card"
        width: section.width
        padding: 18
        spacing: 10

        Eyebrow { text: qsTr("About") }

        Text {
            objectName: "facts"
            textFormat: Text.PlainText
            visible: section.about.facts.length > 0
            width: card.width - 2 * card.padding
            text: section.about.facts
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.textSecondary
        }

        TextEdit {
            objectName: "bio"
            visible: section.about.hasBio
            width: card.width - 2 * card.padding
            height: section.about.expanded ? implicitHeight
                                           : Math.min(implicitHeight, 5 * lineHeight.height)
            clip: true
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            text: section.about.bio
            font.pixelSize: 13
            color: Theme.withOpacity(Theme.cloud, 0.92)
            Behavior on height { NumberAnimation { duration: 200 } }

            TextMetrics {
                id: lineHeight
                font.pixelSize: 13
                text: "Ag"
            }
        }

        Row {
            visible: section.about.hasBio
            spacing: 14

            Text {
                objectName: "moreLess"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: section.about.expanded ? qsTr("Less") : qsTr("More")
                font.pixelSize: 12
                color: Theme.gold
                TapHandler { onTapped: section.about.expanded = !section.about.expanded }
            }
            Text {
                objectName: "bioSource"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                visible: section.about.showsBioSource
                text: qsTr("From Wikipedia (CC BY-SA 4.0)")
                font.pixelSize: 10
                color: Theme.textSecondary
                TapHandler { onTapped: section.about.openBioSource() }
            }
        }

        Flow {
            objectName: "chips"
            visible: section.about.links.count > 0
            width: card.width - 2 * card.padding
            spacing: 8

            Repeater {
                model: section.about.links

                Rectangle {
                    id: chip
                    required property int index
                    required property string title
                    width: label.implicitWidth + 20
                    height: label.implicitHeight + 8
                    radius: height / 2
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.hairline

                    Text {
                        id: label
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: chip.title
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: Theme.cloud
                    }
                    TapHandler { onTapped: section.about.openLink(chip.index) }
                }
            }
        }
    }
}
