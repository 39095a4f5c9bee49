import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillet
import QuilletUI

// The main window's content: the toolbar across the top (back, search, focus, queue, mini
// player), the sidebar, the detail column with the chosen page and the pages pushed onto it, the
// queue column, and the player bar along the bottom. `main` holds the state; `app` is the app
// model (or anything with its change signals), which the pages reload on.
Rectangle {
    id: view

    required property MainWindowModel main
    required property QtObject app

    color: Theme.ink

    // The column widths, changed by dragging the columns' inner edges: the sidebar from 190
    // (ideal 220) up to what leaves the detail column 300, the queue from 260 (ideal 300) to 400.
    property real sidebarWidth: 220
    property real queueWidth: 300
    readonly property real sidebarMaximum: Math.max(190, view.width - 300
                                                    - (view.main.showQueue ? view.queueWidth : 0))

    // A column's inner edge that resizes the column when dragged: `delta` is the pointer's
    // move since the press, to the right.
    component ColumnHandle: MouseArea {
        signal started()
        signal dragged(real delta)
        property real pressX: 0
        width: 8
        cursorShape: Qt.SplitHCursor
        preventStealing: true
        onPressed: mouse => {
            pressX = mapToItem(null, mouse.x, 0).x
            started()
        }
        onPositionChanged: mouse => dragged(mapToItem(null, mouse.x, 0).x - pressX)
    }

    // Brings the pushed pages' list to the model's stack: pushes add at the top, going back
    // takes the top away, a new sidebar choice empties it.
    function followStack() {
        while (pushedPages.count > view.main.depth)
            pushedPages.remove(pushedPages.count - 1)
        while (pushedPages.count < view.main.depth)
            pushedPages.append({ "page": pushedPages.count })
    }

    // Keeps the keyboard with the pages across a push or Back, when the focus was in the detail
    // column or on a control that went away (a page's, or Back's at the root): after a push the
    // new page takes it, on its first control when it has one yet; after Back the control that
    // opened the page (the card or the row, or what stands in its place when its list was made
    // anew), else the control of the page below that had it.
    property int focusedDepth: 0
    KeyReturn {
        id: openers
    }
    function keepFocusInTheDetail() {
        const pushed = view.main.depth > view.focusedDepth
        view.focusedDepth = view.main.depth
        if (pushed)
            openers.remember(view.keyHolder, view.keyHolderReason)
        // (The window's root has the focus when the item that had it went away.)
        const focused = view.Window.activeFocusItem
        const elsewhere = focused !== null && focused !== view.Window.contentItem
                          && focused.visible && !view.isWithin(focused, detail)
        // Back by one page gives the keys to its opener; the stack emptied at once (another
        // sidebar row) forgets them.
        const back = !pushed && openers.count === view.main.depth + 1
        while (openers.count > view.main.depth + (back && !elsewhere ? 1 : 0))
            openers.forget()
        if (elsewhere || (back && openers.giveBack()))
            return
        const page = detail.topPage
        if (page === null)
            return
        page.forceActiveFocus(Qt.OtherFocusReason)
        if (pushed || view.Window.activeFocusItem === page) {
            const first = page.nextItemInFocusChain(true)
            if (first !== null && view.isWithin(first, page))
                first.forceActiveFocus(Qt.TabFocusReason)
        }
    }
    // Tab from an item outside the Tab chain (a page that holds the focus while it has no control
    // yet) goes on from there, not from the window's first control.
    Keys.onTabPressed: view.Window.activeFocusItem.nextItemInFocusChain(true)
                           .forceActiveFocus(Qt.TabFocusReason)
    Keys.onBacktabPressed: view.Window.activeFocusItem.nextItemInFocusChain(false)
                               .forceActiveFocus(Qt.BacktabFocusReason)
    function isWithin(item, ancestor) {
        for (let up = item; up !== null; up = up.parent) {
            if (up === ancestor)
                return true
        }
        return false
    }

    // Alt+Left (the desktop's Back; Ctrl+[ as on the desktop the app comes from) and the mouse's
    // back button go back from a pushed page. Ctrl+F puts the keys in the search field.
    Shortcut {
        objectName: "backShortcut"
        sequences: [StandardKey.Back, "Ctrl+["]
        enabled: view.main.depth > 0 && detail.connected && view.main.tagSheet === null
                 && view.main.albumInfoSheet === null
        onActivated: view.main.goBack()
    }
    MouseArea {
        objectName: "backButtonArea"
        anchors.fill: parent
        z: 3
        acceptedButtons: Qt.BackButton
        enabled: view.main.depth > 0 && detail.connected
        onClicked: view.main.goBack()
    }
    Shortcut {
        objectName: "findShortcut"
        sequence: StandardKey.Find
        onActivated: {
            searchField.forceActiveFocus(Qt.ShortcutFocusReason)
            searchField.selectAll()
        }
    }

    // ----- toolbar

    component ToolbarButton: T.Button {
        id: button

        property string symbol
        property string help

        objectName: "toolbar" + text.replace(/ /g, "")
        implicitWidth: row.implicitWidth + 16
        implicitHeight: 30
        hoverEnabled: true
        ToolTip.text: help
        ToolTip.visible: hovered && help !== ""
        ToolTip.delay: 600

        background: Rectangle {
            radius: 6
            color: button.down || button.checked ? Theme.withOpacity(Theme.accent, 0.22)
                 : button.hovered ? Theme.surfaceRaised : "transparent"
            // The keyboard focus.
            border.color: Theme.accent
            border.width: button.visualFocus ? 2 : 0
        }
        contentItem: Row {
            id: row
            spacing: 6
            leftPadding: 8
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: SymbolGlyphs.glyph(button.symbol)
                color: Theme.accent
                font.pixelSize: 15
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: Theme.cloud
                font.pixelSize: 12
            }
        }
    }

    Rectangle {
        id: toolbar
        objectName: "toolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 48
        color: Theme.surface

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: sidebar.width + 12
            anchors.rightMargin: 12
            spacing: 8

            ToolbarButton {
                text: qsTr("Back")
                symbol: "chevron.left"
                visible: view.main.depth > 0 && view.main.content !== "connecting"
                         && view.main.content !== "failed"
                onClicked: view.main.goBack()
            }
            // The page's title, with its subtitle under it (pages with a header of their own
            // show the subtitle there).
            Column {
                Layout.fillWidth: true
                Text {
                    objectName: "toolbarTitle"
                    width: parent.width
                    text: detail.currentTitle
                    textFormat: Text.PlainText
                    color: Theme.cloud
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "toolbarSubtitle"
                    width: parent.width
                    visible: text !== ""
                    text: detail.currentSubtitle
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    elide: Text.ElideRight
                }
            }
            TextField {
                id: searchField
                objectName: "searchField"
                Layout.preferredWidth: 260
                placeholderText: qsTr("Search tracks, albums, artists")
                placeholderTextColor: Theme.textSecondary
                Accessible.name: qsTr("Search")
                // Escape empties a field that holds a search (else it goes on as usual).
                Keys.onEscapePressed: event => {
                    event.accepted = text !== ""
                    if (event.accepted) view.main.search = ""
                }
                color: Theme.cloud
                text: view.main.search
                onTextEdited: view.main.search = text
                rightPadding: clearSearch.visible ? clearSearch.width + 6 : 8
                background: Rectangle {
                    radius: 6
                    color: Theme.ink
                    border.color: searchField.activeFocus ? Theme.accent : Theme.hairline
                }
                Text {
                    id: clearSearch
                    objectName: "clearSearch"
                    textFormat: Text.PlainText
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    visible: searchField.text !== ""
                    text: "\u2715"
                    color: Theme.textSecondary
                    font.pixelSize: 12
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        onClicked: view.main.search = ""
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("Clear Search")
                        // The button's press action (Qt lists it for a button).
                        function accessiblePressAction() {
                            view.main.search = ""
                        }
                    }
                }
            }
            ToolbarButton {
                id: focusButton
                text: qsTr("Focus")
                symbol: view.main.focusIcon
                help: qsTr("Filter by format, genre, year, label or folder")
                checked: view.main.showFocus
                onClicked: view.main.showFocus = !view.main.showFocus
            }
            ToolbarButton {
                text: qsTr("Queue")
                symbol: "list.bullet"
                help: qsTr("Show or hide the queue")
                checked: view.main.showQueue
                onClicked: view.main.showQueue = !view.main.showQueue
            }
            ToolbarButton {
                text: qsTr("Mini Player")
                symbol: "rectangle.inset.topright.filled"
                help: qsTr("Switch to the mini player (Ctrl+Shift+M)")
                onClicked: view.main.switchToMiniPlayer()
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.hairline
        }
    }

    FocusPopover {
        objectName: "focusPopover"
        parent: focusButton
        x: Math.min(0, view.width - focusButton.mapToItem(view, 0, 0).x - width - 8)
        y: focusButton.height + 6
        focusEditor: view.main.focusEditor
        app: view.app
        visible: view.main.showFocus
        // A press on the Focus button is the button's: it closes the popover by its toggle.
        // Escape is the shortcut below.
        closePolicy: Popup.CloseOnPressOutsideParent
        onClosed: view.main.showFocus = false
    }
    // Escape closes the Focus popover wherever the focus is: the popover itself does not hold it.
    Shortcut {
        sequence: "Escape"
        enabled: view.main.showFocus
        onActivated: view.main.showFocus = false
    }

    // ----- columns

    Sidebar {
        id: sidebar
        objectName: "sidebar"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: playerBarSlot.top
        width: Math.min(view.sidebarWidth, view.sidebarMaximum)
        z: 1
        sidebarModel: view.main.sidebar
        sourceModel: view.main.sourceFooter
        app: view.app
    }

    Item {
        id: detail
        objectName: "detail"
        anchors.left: sidebar.right
        anchors.right: queueSlot.left
        anchors.top: toolbar.bottom
        anchors.bottom: playerBarSlot.top
        clip: true

        readonly property bool connected: view.main.content !== "connecting"
                                          && view.main.content !== "failed"
        readonly property Item topPage: routes.count > 0 && connected
                                        ? routes.itemAt(routes.count - 1) : root.item
        readonly property string currentTitle: topPage && topPage.item && topPage.item.title !== undefined
                                               ? topPage.item.title
                                               : root.item && root.item.title !== undefined
                                                 ? root.item.title : ""
        readonly property Item shownPage: topPage && topPage.item ? topPage.item : root.item
        readonly property string currentSubtitle: shownPage && shownPage.subtitle !== undefined
                                                  && shownPage.headerShowsSubtitle !== true
                                                  ? shownPage.subtitle : ""

        // The connection states.
        Column {
            objectName: "connecting"
            anchors.centerIn: parent
            visible: view.main.content === "connecting"
            spacing: 12
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: parent.visible
            }
            Text {
                objectName: "connectingLabel"
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: view.main.connectingLabel
                color: Theme.textSecondary
                font.pixelSize: 13
            }
        }

        Column {
            objectName: "notConnected"
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 420)
            visible: view.main.content === "failed"
            spacing: 10
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: SymbolGlyphs.glyph("bolt.horizontal.circle")
                color: Theme.textSecondary
                font.pixelSize: 40
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Not connected")
                color: Theme.cloud
                font.pixelSize: 17
                font.bold: true
            }
            Text {
                objectName: "failure"
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: view.main.failure
                color: Theme.textSecondary
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                GoldButton {
                    objectName: "tryAgain"
                    text: qsTr("Try Again")
                    onClicked: view.main.retry()
                }
                OutlineButton {
                    objectName: "librarySettings"
                    text: qsTr("Library Settings…")
                    onClicked: view.main.openLibrarySettings()
                }
            }
        }

        // The root page: made anew with each page model.
        Loader {
            id: root
            objectName: "rootPage"
            anchors.fill: parent
            visible: detail.connected && routes.count === 0
            // The page's model: changed only while no page is loaded, so that a page never
            // meets the model of another kind of page.
            property QtObject pageModel: null

            // A page that goes while it has the keys (a deleted playlist's) leaves them to the
            // sidebar's selected row, which chose the page shown now.
            function show() {
                const next = root.pageFor(view.main.content, view.main.page)
                if (next === root.sourceComponent && root.pageModel === view.main.page) return
                const hadKeys = view.isWithin(view.Window.activeFocusItem, root)
                root.sourceComponent = null
                root.pageModel = view.main.page
                root.sourceComponent = next
                if (hadKeys)
                    sidebar.takeKeys()
            }
            Component.onCompleted: root.show()
            Connections {
                target: view.main
                function onContentChanged() { root.show() }
            }

            function pageFor(kind, pageModel) {
                if (kind === "connecting" || kind === "failed") return null
                switch (kind) {
                case "albums": return albumsPage
                case "artists": return artistsPage
                case "tracks": return tracksPage
                case "genres": return genresPage
                case "smart": return smartPage
                case "playlist": return playlistPage
                case "forYou": return forYouPage
                case "search": return searchPage
                }
                return null
            }
        }

        // The pushed pages, root first; only the top one is shown. The list follows the stack a
        // page at a time, so that going back shows the page below as it was left (its place in
        // the list, its pictures) rather than a page made anew.
        ListModel {
            id: pushedPages
        }
        Connections {
            target: view.main
            function onStackChanged() {
                view.followStack()
                view.keepFocusInTheDetail()
            }
        }
        Component.onCompleted: view.followStack()
        Repeater {
            id: routes
            model: pushedPages
            delegate: Loader {
                id: route
                required property int index
                readonly property string kind: view.main.routeKind(index)
                readonly property QtObject pageModel: view.main.routePage(index)
                objectName: "routePage"
                // For a screen reader, the page by its title: it has the focus after a push
                // while it has no control yet.
                Accessible.role: Accessible.Pane
                Accessible.name: route.item && route.item.title !== undefined ? route.item.title : ""
                width: detail.width
                height: detail.height
                visible: detail.connected && index === routes.count - 1
                // None for a route that is going away (its kind reads empty then).
                sourceComponent: route.kind === "genre" ? genrePage
                               : route.kind === "album" ? albumPage
                               : route.kind === "artist" ? artistPage
                               : null
                Component {
                    id: genrePage
                    GenrePage {
                        genrePage: route.pageModel as GenrePageModel
                        app: view.app
                        onOpenAlbum: id => view.main.openAlbum(id)
                    }
                }
                Component {
                    id: albumPage
                    AlbumPage {
                        page: route.pageModel as AlbumPageModel
                        changes: view.app
                        onAlbumOpened: id => view.main.openAlbum(id)
                        onArtistOpened: id => view.main.openArtist(id)
                    }
                }
                Component {
                    id: artistPage
                    ArtistPage {
                        page: route.pageModel as ArtistPageModel
                        changes: view.app
                        onAlbumOpened: id => view.main.openAlbum(id)
                    }
                }
            }
        }

        Component {
            id: forYouPage
            ForYouPage {
                page: root.pageModel as ForYouPageModel
                changes: view.app
                onAlbumOpened: id => view.main.openAlbum(id)
            }
        }
        Component {
            id: searchPage
            SearchResultsPage {
                page: root.pageModel as SearchResultsModel
                onAlbumOpened: id => view.main.openAlbum(id)
                onArtistOpened: id => view.main.openArtist(id)
            }
        }
        Component {
            id: albumsPage
            AlbumsPage {
                albumsPage: root.pageModel as AlbumsPageModel
                app: view.app
                onOpenAlbum: id => view.main.openAlbum(id)
            }
        }
        Component {
            id: artistsPage
            ArtistsPage {
                artistsPage: root.pageModel as ArtistsPageModel
                app: view.app
                onOpenArtist: id => view.main.openArtist(id)
            }
        }
        Component {
            id: tracksPage
            TracksPage {
                page: root.pageModel as TracksPageModel
                app: view.app
                chips: tracksChips
            }
        }
        // The focus chips above the tracks page, following the focus.
        Component {
            id: tracksChips
            FocusChips {
                objectName: "focusChips"
                chips: view.main.focusChips
                Component.onCompleted: chips.refresh()
                Connections {
                    target: view.app
                    ignoreUnknownSignals: true
                    function onFocusChanged() { view.main.focusChips.refresh() }
                }
            }
        }
        Component {
            id: genresPage
            GenresPage {
                genresPage: root.pageModel as GenresPageModel
                app: view.app
                onOpenGenre: name => view.main.openGenre(name)
            }
        }
        Component {
            id: smartPage
            SmartListPage {
                page: root.pageModel as SmartListPageModel
                app: view.app
            }
        }
        Component {
            id: playlistPage
            PlaylistPage {
                playlist: root.pageModel as PlaylistPageModel
                app: view.app
            }
        }
    }

    // The queue column, while shown. It and the player bar come after the detail column, so that
    // Tab goes from the sidebar to the page, then to the queue and the player bar.
    Loader {
        id: queueSlot
        objectName: "queueSlot"
        anchors.right: parent.right
        anchors.top: toolbar.bottom
        anchors.bottom: playerBarSlot.top
        width: view.main.showQueue ? view.queueWidth : 0
        visible: view.main.showQueue
        active: view.main.queuePanel !== null
        sourceComponent: QueuePanel {
            queue: view.main.queuePanel
        }
    }

    ColumnHandle {
        objectName: "sidebarHandle"
        anchors.top: toolbar.bottom
        anchors.bottom: playerBarSlot.top
        x: sidebar.width - width / 2
        z: 2
        property real startWidth: 0
        onStarted: startWidth = sidebar.width
        onDragged: delta => view.sidebarWidth = Math.max(190, Math.min(view.sidebarMaximum,
                                                                        startWidth + delta))
    }
    ColumnHandle {
        objectName: "queueHandle"
        visible: view.main.showQueue
        anchors.top: toolbar.bottom
        anchors.bottom: playerBarSlot.top
        x: queueSlot.x - width / 2
        z: 2
        property real startWidth: 0
        onStarted: startWidth = view.queueWidth
        onDragged: delta => view.queueWidth = Math.max(260, Math.min(400, startWidth - delta))
    }

    // The player bar.
    Loader {
        id: playerBarSlot
        objectName: "playerBarSlot"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: item ? item.implicitHeight : 0
        active: view.main.playerBar !== null
        sourceComponent: PlayerBar {
            bar: view.main.playerBar
            zonePicker: view.main.zonePicker
            outputMenu: view.main.outputMenu
            signalPath: view.main.signalPath
        }
    }

    // ----- the modal alert that a view asks the app model for (a failed undo, a failed
    // playlist change): its message, its informative text and OK.
    Popup {
        id: alert
        objectName: "alert"
        property string message
        property string detail
        modal: true
        closePolicy: Popup.CloseOnEscape
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: 380
        padding: 20
        background: Rectangle {
            color: Theme.surfaceRaised
            radius: 10
            border.color: Theme.hairline
        }
        contentItem: Column {
            spacing: 10
            Text {
                objectName: "alertMessage"
                width: parent.width
                text: alert.message
                textFormat: Text.PlainText
                color: Theme.cloud
                font.pixelSize: 14
                font.bold: true
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "alertDetail"
                width: parent.width
                visible: text !== ""
                text: alert.detail
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            GoldButton {
                id: alertOK
                objectName: "alertOK"
                anchors.right: parent.right
                text: qsTr("OK")
                onClicked: alert.close()
                Keys.onReturnPressed: alert.close()
                Keys.onEnterPressed: alert.close()
            }
        }
        onOpened: alertOK.forceActiveFocus()
    }
    Connections {
        target: view.app
        ignoreUnknownSignals: true
        function onAlertRequested(message, detail) {
            alert.message = message
            alert.detail = detail
            alert.open()
        }
    }

    // ----- sheets: the tag editor and the album information, each made anew for every request.

    // The last control of this view that had the keys, and why (for a control, as Qt says): a
    // popup's controls (a menu's entries, a sheet's fields) lie outside it, so this is the control
    // that opened the menu or the sheet.
    property Item keyHolder: null
    property int keyHolderReason: Qt.OtherFocusReason
    Connections {
        target: view.Window.window
        function onActiveFocusItemChanged() {
            const focused = view.Window.activeFocusItem
            if (!view.isWithin(focused, view))
                return
            view.keyHolder = focused
            view.keyHolderReason = focused.focusReason !== undefined ? focused.focusReason
                                                                     : Qt.OtherFocusReason
        }
    }

    // Drops the sheet of `loader` and makes the one of its model, if any. The keys go back to the
    // control that had them before the sheet (or the menu that opened it) took them, however the
    // sheet closes; when a write made that control anew (a row of a reloaded list), to its list's
    // row in its place.
    function replaceSheet(loader) {
        if (loader.item) {
            // Hidden first: the popup and its dimmer go at once, not when the item is deleted.
            loader.item.visible = false
            loader.opener.giveBack()
        }
        loader.active = false
        if (loader.sheetModel !== null)
            loader.opener.remember(view.keyHolder, view.keyHolderReason)
        loader.active = loader.sheetModel !== null
    }

    // A sheet takes the keys when it opens (its first field or default button has them), so that
    // none reaches the page under it; when it closes they go back to the control that had them.
    component Sheet: Popup {
        objectName: "sheet"
        modal: true
        visible: true
        focus: true
        onOpened: contentChildren[0].focusFirst()
        // The sheets close themselves (their buttons and Escape); the window then drops them.
        closePolicy: Popup.NoAutoClose
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        padding: 0
        background: Rectangle {
            color: Theme.ink
            radius: 10
            border.color: Theme.hairline
        }
    }

    Loader {
        id: tagSheet
        objectName: "tagSheet"
        property QtObject sheetModel: view.main.tagSheet
        readonly property KeyReturn opener: KeyReturn {}
        onSheetModelChanged: view.replaceSheet(this)
        active: false
        sourceComponent: Sheet {
            width: 560
            height: 560
            TagEditorSheet {
                sheet: tagSheet.sheetModel as TagEditorSheetModel
            }
        }
    }

    Loader {
        id: albumInfoSheet
        objectName: "albumInfoSheet"
        property QtObject sheetModel: view.main.albumInfoSheet
        readonly property KeyReturn opener: KeyReturn {}
        onSheetModelChanged: view.replaceSheet(this)
        active: false
        sourceComponent: Sheet {
            width: 720
            height: 600
            AlbumInfoSheet {
                sheet: albumInfoSheet.sheetModel as AlbumInfoSheetModel
            }
        }
    }
}
