#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/shell/navigation.hpp"

namespace quillet::app {

// Makes the view model of each page of the main window's detail column, with the library
// actions of the app model: the page of a sidebar item, of a drill-down route, and the search
// results. Every page is made with its own empty state and loads itself once shown.
class PageFactory {
  public:
    // `select` sets the sidebar's selection (the playlist page selects the albums after deleting
    // its playlist); it may be called after the page has gone.
    PageFactory(LibraryActions& actions, std::function<void(const SidebarItem&)> select);

    std::unique_ptr<QObject> page(const SidebarItem& item) const;
    std::unique_ptr<QObject> page(const Route& route) const;
    // The results of `text`, exactly as typed.
    std::unique_ptr<QObject> searchPage(const QString& text) const;

    // Hands `page`, made for an item of the same kind, the id or list of `item`; the page then
    // reloads on its own key.
    static void retarget(QObject& page, const SidebarItem& item);
    // Hands the search results page the new text.
    static void retargetSearch(QObject& page, const QString& text);

    // The QML name of the page of each kind: "forYou", "albums", "artists", "tracks", "genres",
    // "smart", "playlist"; "album", "artist", "genre".
    static QString kindName(SidebarItem::Kind kind);
    static QString kindName(Route::Kind kind);

  private:
    LibraryActions& actions_;
    std::function<void(const SidebarItem&)> select_;
};

}  // namespace quillet::app
