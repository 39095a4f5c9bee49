pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QuilletUI

// Who made an album: the credits the server collected from MusicBrainz, by role for the whole
// album and, on request, by track. All state lives in `credits`; it loads while the section
// exists. A credited name that is an artist of the catalogue is a link: clicked, or pressed with
// Return or Space or by a screen reader, it asks for the artist's page with `artistOpened`. A
// screen reader reads every text of the section (the headings as headings), and finds the
// MusicBrainz link, the refresh and "Credits by track" (expandable) as buttons.
Column {
    id: section

    required property AlbumCreditsSectionModel credits

    signal artistOpened(var artistId)

    spacing: 14

    Component.onCompleted: credits.appear()
    Component.onDestruction: credits.disappear()

    Item {
        objectName: "header"
        width: section.width
        height: heading.height

        Column {
            id: heading
            spacing: 4

            Eyebrow {
                text: qsTr("Credits")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "heading"
                textFormat: Text.PlainText
                text: qsTr("Who made this album")
                font.pixelSize: 15
                font.bold: true
                color: Theme.cloud
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        // A button whose face is a small text: the MusicBrainz link and the refresh.
        component TextButton: AbstractButton {
            id: textButton
            property int pixelSize: 10
            padding: 0
            hoverEnabled: true
            Accessible.name: text
            contentItem: Text {
                textFormat: Text.PlainText
                text: textButton.text
                font.pixelSize: textButton.pixelSize
                color: Theme.textSecondary
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            FocusRing { visible: textButton.visualFocus }
        }

        Row {
            objectName: "releaseLinks"
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 8
            visible: section.credits.showsReleaseLink

            TextButton {
                objectName: "musicBrainzLink"
                text: qsTr("MusicBrainz")
                onClicked: section.credits.openReleasePage()
            }
            TextButton {
                id: refreshButton
                objectName: "refreshButton"
                // Read by its help text, not by its glyph.
                text: "\u21bb"
                pixelSize: 12
                Accessible.name: ToolTip.text
                ToolTip.text: qsTr("Refresh credits")
                ToolTip.visible: refreshButton.hovered
                onClicked: section.credits.refresh()
            }
        }
    }

    Row {
        objectName: "lookingUp"
        visible: section.credits.content === AlbumCreditsSectionModel.LookingUp
        spacing: 10

        BusyIndicator {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            running: parent.visible
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Looking up credits on MusicBrainz…")
            color: Theme.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Grid {
        id: groupGrid
        objectName: "groups"
        visible: section.credits.content === AlbumCreditsSectionModel.Groups
        readonly property real cellWidth: (section.width - (columns - 1) * columnSpacing) / columns
        columns: Math.max(1, Math.floor((section.width + columnSpacing) / (240 + columnSpacing)))
        columnSpacing: 24
        rowSpacing: 18

        Repeater {
            model: section.credits.groups

            Column {
                id: group
                required property string heading
                required property var names
                width: groupGrid.cellWidth
                spacing: 6

                Text {
                    objectName: "roleHeading"
                    textFormat: Text.PlainText
                    text: group.heading
                    font.pixelSize: 11  // 10.5 rounded: pixel sizes are whole
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.2
                    color: Theme.gold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Repeater {
                    model: group.names

                    Column {
                        id: credited
                        required property var modelData
                        width: group.width
                        spacing: 1

                        // Names wrap within the column, a very long one shortened on its
                        // third line.
                        Text {
                            id: artistLink
                            objectName: "creditedArtist"
                            readonly property bool isLink: credited.modelData.artistId !== undefined
                            visible: isLink
                            width: Math.min(implicitWidth, credited.width)
                            textFormat: Text.PlainText
                            text: credited.modelData.name
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            font.underline: activeFocus
                            color: Theme.accent
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            activeFocusOnTab: isLink
                            Accessible.role: Accessible.Link
                            Accessible.name: text
                            Accessible.focusable: true
                            Keys.onReturnPressed: artistLink.open()
                            Keys.onEnterPressed: artistLink.open()
                            Keys.onSpacePressed: artistLink.open()
                            HoverHandler { cursorShape: Qt.PointingHandCursor }
                            TapHandler { onTapped: artistLink.open() }

                            function open() {
                                section.artistOpened(credited.modelData.artistId)
                            }
                            // The link's press action (Qt lists it for a link).
                            function accessiblePressAction() {
                                open()
                            }
                        }
                        Text {
                            objectName: "creditedName"
                            textFormat: Text.PlainText
                            visible: !artistLink.isLink
                            width: credited.width
                            text: credited.modelData.name
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Theme.cloud
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Text {
                            objectName: "creditDetail"
                            textFormat: Text.PlainText
                            visible: text.length > 0
                            width: credited.width
                            text: credited.modelData.detail
                            font.pixelSize: 10
                            color: Theme.textSecondary
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
        }
    }

    Column {
        objectName: "byTrack"
        visible: groupGrid.visible && section.credits.offersTracks
        width: section.width
        spacing: 14

        // A disclosure: a button that a screen reader reads as expanded or collapsed.
        AbstractButton {
            id: disclosure
            objectName: "disclosure"
            readonly property bool expanded: section.credits.showTracks
            padding: 0
            text: qsTr("Credits by track")
            Accessible.name: text
            contentItem: Row {
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    text: disclosure.expanded ? "\u25be" : "\u25b8"
                    font.pixelSize: 12
                    color: Theme.gold
                }
                Text {
                    textFormat: Text.PlainText
                    text: disclosure.text
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.gold
                }
            }
            onClicked: section.credits.showTracks = !section.credits.showTracks
            FocusRing { visible: disclosure.visualFocus }
        }

        Column {
            objectName: "trackCredits"
            visible: section.credits.showTracks
            topPadding: 8
            spacing: 14

            Repeater {
                model: section.credits.tracks

                Column {
                    id: track
                    required property string heading
                    required property var lines
                    spacing: 4

                    Text {
                        textFormat: Text.PlainText
                        width: section.width
                        wrapMode: Text.Wrap
                        text: track.heading
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.cloud
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Repeater {
                        model: track.lines

                        Text {
                            required property var modelData
                            width: section.width
                            wrapMode: Text.Wrap
                            textFormat: Text.StyledText
                            font.pixelSize: 10
                            color: Theme.textSecondary
                            text: "<font color=\"" + Theme.gold + "\">"
                                  + section.escaped(modelData.lead).replace(/ /g, "&nbsp;")
                                  + "</font>" + section.escaped(modelData.names)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.lead + modelData.names
                        }
                    }
                }
            }
        }
    }

    Text {
        objectName: "noCredits"
        textFormat: Text.PlainText
        visible: section.credits.content === AlbumCreditsSectionModel.NoCredits
        text: qsTr("MusicBrainz has no credits for this release yet.")
        color: Theme.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Column {
        objectName: "failure"
        visible: section.credits.content === AlbumCreditsSectionModel.Failed
        width: section.width
        spacing: 10

        Text {
            objectName: "errorText"
            textFormat: Text.PlainText
            width: parent.width
            text: section.credits.error
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        OutlineButton {
            objectName: "tryAgain"
            text: qsTr("Try Again")
            onClicked: section.credits.refresh()
        }
    }

    // Names from the server are text, never markup.
    function escaped(text: string): string {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
}
