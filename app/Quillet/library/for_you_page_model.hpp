#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <map>
#include <optional>
#include <string>

#include "app/Quillet/library/album_list_model.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/load_key.hpp"
#include "app/QuilletUI/feed_loader.hpp"

namespace quillet::app {

// The home feed page: the feed's sections, paged in as the user scrolls to the end, mixes played
// or shuffled from their cards.
//
// `refresh` starts the feed again from page 0 whenever the library version differs from that of
// the last start; `loadMore` (the footer row coming into view) asks for the next page. Mixes are
// played whole, in mix order, unavailable tracks included; shuffle turns shuffle on in the
// current zone before the play. Main thread only.
class ForYouPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window for the For You page")

    Q_PROPERTY(quillet::ui::FeedLoader* feed READ feed CONSTANT)
    Q_PROPERTY(Footer footer READ footer NOTIFY footerChanged)

  public:
    // What ends the page: the first that applies.
    enum class Footer {
        LoadingMore,  // a next page is to come
        End,          // sections are shown and no more come (ended, or a later page failed)
        Failed,       // the first page failed
        Nothing,      // an empty feed
    };
    Q_ENUM(Footer)

    explicit ForYouPageModel(LibraryActions& actions, QObject* parent = nullptr);

    ui::FeedLoader* feed() { return &feed_; }
    Footer footer() const;

    // Starts again from page 0 when the library version changed since the last start (or at the
    // first call).
    Q_INVOKABLE void refresh();
    // Asks for the next page, unless one is under way, none is to come, or the feed was not
    // started yet.
    Q_INVOKABLE void loadMore();
    // The albums of section `section` (an AlbumListModel), for its album row; none out of range.
    // The page keeps the list until the feed starts again. Handed to QML as a plain object, which
    // the row's typed property takes.
    Q_INVOKABLE QObject* albumsOf(int section);

  signals:
    void footerChanged();

  private:
    LibraryActions& actions_;
    LoadedKey<qint64> loadedVersion_;
    ui::FeedLoader feed_;
    // The album rows' lists by section id.
    std::map<std::string, AlbumListModel*> sectionAlbums_;
};

}  // namespace quillet::app
