#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>

#include "app/Quillet/library/album_list_model.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/load_key.hpp"
#include "app/Quillet/shell/focus_chips_model.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/types/list_query.hpp"

namespace quillet::app {

// The albums page: every album that passes the focus, in the chosen sort, in one grid.
//
// `refresh` (the page calls it when shown and when the library version or the focus changed)
// redraws the focus chips and loads the whole list, in pages of 500, when the load key (library
// version, focus, sort) differs from that of the last load; choosing another sort refreshes too.
// The list replaces the grid only once complete; a failed page ends the load with the albums
// gathered before it. A newer load supersedes the one under way, whose replies are then dropped.
// Main thread only.
class AlbumsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window with the app model")

    Q_PROPERTY(quillet::app::AlbumListModel* albums READ albums CONSTANT)
    // The strip of active filters at the top of the page.
    Q_PROPERTY(quillet::app::FocusChipsModel* focusChips READ focusChips CONSTANT)
    // "artist", "title", "year" or "added".
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY sortChanged)
    // The sort picker's entries: maps with "text" and "value", in menu order.
    Q_PROPERTY(QVariantList sortOptions READ sortOptions CONSTANT)
    Q_PROPERTY(int sortIndex READ sortIndex NOTIFY sortChanged)
    // Until the first load has finished.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY changed)
    // "12 albums".
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

  public:
    static constexpr std::int64_t pageSize = 500;

    explicit AlbumsPageModel(LibraryActions& actions, QObject* parent = nullptr);

    AlbumListModel* albums() { return &albums_; }
    FocusChipsModel* focusChips() { return &focusChips_; }
    const QString& sort() const { return sort_; }
    // Unknown values are ignored.
    void setSort(const QString& sort);
    QVariantList sortOptions() const;
    int sortIndex() const;
    bool loading() const { return loading_; }
    bool showsEmptyState() const { return !loading_ && albums_.count() == 0; }
    QString emptyTitle() const;
    QString emptyDescription() const;
    QString subtitle() const;

    Q_INVOKABLE void refresh();

    // The first page's query: the focus's filters with the sort's field and direction.
    static kit::ListQuery firstPage(const kit::ListQuery& focus, const QString& sort);

  signals:
    void sortChanged();
    void changed();

  private:
    LibraryActions& actions_;
    AlbumListModel albums_;
    FocusChipsModel focusChips_;
    QString sort_ = QStringLiteral("artist");
    bool loading_ = true;
    bool filtered_ = false;
    LoadedKey<LoadKey> key_;
    kit::LatestRequest loads_;
};

}  // namespace quillet::app
