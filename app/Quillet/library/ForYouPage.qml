pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillet
import QuilletUI

// The home feed: one block per section (a row of mix cards, or a row of albums) and a footer
// that pages in more when it comes into view, ends the feed, or says why it is empty. All state
// lives in `page`; the page starts the feed again when shown and when the library changes.
Item {
    id: root

    required property ForYouPageModel page
    // The app model's change signals (libraryVersionChanged); none in isolation.
    property QtObject changes: null
    readonly property string title: qsTr("For You")

    signal albumOpened(var albumId)

    Component.onCompleted: page.refresh()
    Connections {
        target: root.changes
        ignoreUnknownSignals: true
        function onLibraryVersionChanged() { root.page.refresh() }
    }

    Flickable {
        id: list
        objectName: "sections"
        anchors.fill: parent
        contentWidth: width
        contentHeight: stack.height
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        // The footer row pages in the next page each time it comes into view.
        property bool footerInView: false
        function checkFooter() {
            const top = stack.y + footer.y
            const shown = top < contentY + height && top + footer.height > contentY
            if (shown && !footerInView && root.page.footer === ForYouPageModel.LoadingMore)
                root.page.loadMore()
            footerInView = shown
        }
        onContentYChanged: checkFooter()
        onContentHeightChanged: checkFooter()
        onHeightChanged: checkFooter()
        Component.onCompleted: checkFooter()
        // Each page that lands asks again: a footer still in view (a first page that does not
        // fill the view) would otherwise never come into view again. The question waits for the
        // window's next frame, once the new sections are laid out: before that the footer still
        // sits where the page began, in view, and would ask for a page nobody scrolled to.
        property bool checkAfterLayout: false
        Connections {
            target: root.page.feed
            function onLoadingChanged() {
                if (root.page.feed.loading)
                    return
                list.footerInView = false
                list.checkAfterLayout = true
                if (list.Window.window)
                    list.Window.window.update()
            }
        }
        Connections {
            target: list.checkAfterLayout ? list.Window.window : null
            function onAfterAnimating() {
                list.checkAfterLayout = false
                list.checkFooter()
            }
        }

        Column {
            id: stack
            x: 24
            width: list.width - 48
            topPadding: 24
            bottomPadding: 24
            spacing: 34

            Repeater {
                model: root.page.feed
                delegate: Column {
                    id: block
                    required property int index
                    required property string kind
                    required property string title
                    required property string reason
                    required property var mixes
                    objectName: "section"
                    width: stack.width
                    spacing: 12

                    FeedHeader {
                        width: block.width
                        title: block.title
                        reason: block.reason
                    }
                    // Scrolls like the album rows: Shift with the wheel, and a scroll bar
                    // under a row wider than the page.
                    Flickable {
                        id: mixes
                        objectName: "mixRow"
                        visible: block.kind === "mixes"
                        width: block.width
                        height: mixRow.implicitHeight + 4 + (mixWheel.overflows ? 10 : 0)
                        contentWidth: mixRow.implicitWidth
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        ScrollBar.horizontal: ScrollBar {
                            objectName: "rowScrollBar"
                            policy: mixWheel.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                        }
                        RowWheel {
                            id: mixWheel
                            row: mixes
                        }
                        Row {
                            id: mixRow
                            spacing: 20
                            Repeater {
                                model: block.kind === "mixes" ? block.mixes : []
                                delegate: MixCard {
                                    id: card
                                    required property var modelData
                                    required property int index
                                    width: 190
                                    title: modelData.title
                                    subtitle: modelData.subtitle
                                    trackCount: modelData.trackCount
                                    artworkUrls: modelData.artworkUrls
                                    shuffleOffered: modelData.shuffleOffered
                                    onPlayRequested: root.page.feed.playMix(block.index, card.index)
                                    onShuffleRequested: root.page.feed.shuffleMix(block.index, card.index)
                                }
                            }
                        }
                    }
                    AlbumRow {
                        objectName: "albumRow"
                        visible: block.kind !== "mixes"
                        width: block.width
                        height: visible ? implicitHeight : 0
                        albums: root.page.albumsOf(block.index)
                        onOpenAlbum: albumId => root.albumOpened(albumId)
                    }
                }
            }

            Item {
                id: footer
                objectName: "footer"
                width: stack.width
                height: shown.implicitHeight + (root.page.footer === ForYouPageModel.End ? 48 : 40)

                readonly property Item shown: [loadingRow, endText, failedView, emptyView][root.page.footer]

                Row {
                    id: loadingRow
                    objectName: "loadingMore"
                    visible: root.page.footer === ForYouPageModel.LoadingMore
                    anchors.centerIn: parent
                    spacing: 10
                    BusyIndicator {
                        width: 20
                        height: 20
                        running: loadingRow.visible
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Loading more…")
                        color: Theme.textSecondary
                    }
                }
                Text {
                    id: endText
                    objectName: "endText"
                    textFormat: Text.PlainText
                    visible: root.page.footer === ForYouPageModel.End
                    anchors.centerIn: parent
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("You have reached the end. Play something and come back for new rows.")
                    font.pixelSize: 10
                    color: Theme.textSecondary
                }
                UnavailableContent {
                    id: failedView
                    objectName: "failed"
                    visible: root.page.footer === ForYouPageModel.Failed
                    anchors.centerIn: parent
                    symbol: "wifi.exclamationmark"
                    title: qsTr("Couldn't load recommendations")
                }
                UnavailableContent {
                    id: emptyView
                    objectName: "nothingYet"
                    visible: root.page.footer === ForYouPageModel.Nothing
                    anchors.centerIn: parent
                    symbol: "sparkles"
                    title: qsTr("Nothing to suggest yet")
                    description: qsTr("Play some albums and this page will learn what you like.")
                }
            }
        }
    }
}
