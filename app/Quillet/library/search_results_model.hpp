#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "app/Quillet/library/album_list_model.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/track_rows_model.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/link/timers.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

// The search page: the server's matches for the typed text, as artists, albums and tracks.
//
// The search is keyed by the text alone, exactly as typed. A new text (and the first `refresh`)
// waits `pause` and only then asks the server, so that typing fast sends one request, for the
// text that stayed; a change during the pause restarts it and sends nothing for the older text.
// A reply for a text that has changed since is dropped. The last result stays until the next
// reply replaces it; a failed search empties the page. Main thread only.
class SearchResultsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window while the search text is not blank")

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    // A result without any artist, album or track.
    Q_PROPERTY(bool noResults READ noResults NOTIFY changed)
    // The artists as rows of page_rows.hpp; the albums; the tracks (rows naming the album).
    Q_PROPERTY(quillet::ui::RowListModel* artists READ artists CONSTANT)
    Q_PROPERTY(quillet::app::AlbumListModel* albums READ albums CONSTANT)
    Q_PROPERTY(quillet::app::TrackRowsModel* tracks READ tracks CONSTANT)

  public:
    static constexpr std::chrono::milliseconds pause{200};
    static constexpr std::int64_t limit = 50;

    SearchResultsModel(LibraryActions& actions, QString text,
                       std::shared_ptr<kit::TimerFactory> timers = kit::eventLoopTimers(),
                       QObject* parent = nullptr);

    QString text() const { return text_; }
    // A different text starts a new search (after the pause).
    void setText(const QString& text);

    const std::optional<kit::schemas::SearchResult>& result() const { return result_; }
    bool hasResult() const { return result_.has_value(); }
    bool noResults() const;
    ui::RowListModel* artists() { return &artists_; }
    AlbumListModel* albums() { return &albums_; }
    TrackRowsModel* tracks() { return &tracks_; }

    // Starts the search for the current text unless it was started for that text already.
    Q_INVOKABLE void refresh();

  signals:
    void textChanged();
    void changed();

  private:
    void send();
    void setResult(std::optional<kit::schemas::SearchResult> result);

    LibraryActions& actions_;
    QString text_;
    std::optional<QString> searchedText_;
    std::unique_ptr<kit::Timer> pauseTimer_;
    kit::LatestRequest request_;
    std::optional<kit::schemas::SearchResult> result_;
    ui::RowListModel artists_;
    AlbumListModel albums_;
    TrackRowsModel tracks_;
};

}  // namespace quillet::app
