#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/track_menu_model.hpp"
#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::app {

// The rows of a track table or track list: the tracks that the page hands over, in display
// order, with what each row shows (texts, quality, favourite, now-playing mark, disc headers)
// and what it does (play from a row, the context menu, the favourite button). The page loads the
// tracks; this model loads nothing. Rows are positions: a track listed twice is two rows, and the
// table's selection keeps its positions when the tracks are replaced.
//
// The now-playing marks follow the app model's current zone by themselves. `reachedEnd` tells the
// page that the last row came into view (paging); `playlistEdited` that rows were removed from
// the playlist shown. Main thread only.
class TrackRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows the tracks")

    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The list's second line names the album; disc headers between discs.
    Q_PROPERTY(bool showAlbum READ showAlbum WRITE setShowAlbum NOTIFY showAlbumChanged)
    Q_PROPERTY(bool showDisc READ showDisc WRITE setShowDisc NOTIFY showDiscChanged)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY selectionChanged)
    // The row the keyboard is on (-1: none): the arrows move it, Return, Space and the menu key
    // act on it. A click puts it on the clicked row.
    Q_PROPERTY(int current READ current WRITE setCurrent NOTIFY currentChanged)

  public:
    enum Role {
        TitleRole = Qt::UserRole,
        ArtistRole,
        AlbumRole,    // the album, empty when absent
        TimeRole,     // the clock text of the duration
        QualityRole,  // "24/96"
        HiResRole,
        FavoriteRole,
        AvailableRole,
        MarkRole,         // "playing", "paused", "unavailable" or empty
        CurrentRole,      // the zone's current track
        TrackNumberRole,  // the track number, empty when absent
        SubtitleRole,     // the list row's second line, empty when left out
        HasSubtitleRole,
        DiscHeaderRole,     // "Disc 2" above the row, empty for none
        DiscHeaderTopRole,  // the header's top padding
        SelectedRole,
        TableNameRole,  // what a screen reader reads for a table row
        ListNameRole,   // and for a list row
        MarkNameRole,   // the mark and the favourite heart, in words
    };
    Q_ENUM(Role)

    explicit TrackRowsModel(LibraryActions& actions, QObject* parent = nullptr);

    const std::vector<kit::schemas::Track>& tracks() const { return tracks_; }
    // Replaces the rows.
    void setTracks(std::vector<kit::schemas::Track> tracks);
    // Adds rows at the end (the next page of a long list); the rows shown stay as they are.
    void appendTracks(std::vector<kit::schemas::Track> tracks);
    // Makes room for `rows` rows in all, so that pages added up to them never move the rows
    // already there (moving tens of thousands of tracks to a larger block holds the window).
    void reserve(std::size_t rows);
    // The playlist whose rows these are, where rows may be removed from it.
    void setPlaylistId(std::optional<std::int64_t> playlistId) { playlistId_ = playlistId; }

    int count() const { return int(tracks_.size()); }
    bool showAlbum() const { return showAlbum_; }
    void setShowAlbum(bool show);
    bool showDisc() const { return showDisc_; }
    void setShowDisc(bool show);
    const std::set<int>& selection() const { return selection_; }
    int selectionCount() const { return int(selection_.size()); }
    int current() const { return current_; }
    // Puts the keyboard on `row`, within the rows; -1 takes it off.
    void setCurrent(int row);
    // How the list's rows are laid out: how many have a second line and how many a disc header.
    // `listLayoutChanged` follows every change of the rows or of what they show, also when the
    // counts stay the same (the rows with a second line may be others).
    int secondLineCount() const { return secondLinesBefore(count()); }
    int discHeaderCount() const { return discHeadersBefore(count()); }
    // Of the rows above `row` (`row` itself left out), how many have a second line, and how many
    // a disc header: a list places its rows by them without making the rows above. `row` is
    // kept within 0 and the count.
    Q_INVOKABLE int secondLinesBefore(int row) const;
    Q_INVOKABLE int discHeadersBefore(int row) const;

    // Plays the available tracks from `row` on.
    Q_INVOKABLE void playFrom(int row);
    // The table's double-click on `row`: plays from the first row it applies to.
    Q_INVOKABLE void activate(int row);
    // A click on `row` with the keyboard modifiers held: alone it selects the row, Ctrl adds or
    // removes it, Shift selects the range from the last row clicked.
    Q_INVOKABLE void select(int row, int modifiers = 0);
    Q_INVOKABLE void clearSelection();
    // Selects every row the table holds, also those out of view (Ctrl+A in the table); the
    // keyboard's row stays where it is.
    Q_INVOKABLE void selectAll();
    // A key of the table moved the keyboard to `row` (kept within the rows) with the keyboard
    // modifiers held: alone it selects the row, Shift selects the range from the last row chosen,
    // Ctrl moves the keyboard and leaves the selection as it is.
    Q_INVOKABLE void moveTo(int row, int modifiers = 0);
    // Adds the keyboard's row to the selection or takes it out (Space in the table).
    Q_INVOKABLE void toggleCurrent();
    // The table's primary action from the keyboard (Return): plays from the selection's first row,
    // or from the keyboard's row when nothing is selected.
    Q_INVOKABLE void activateSelection();
    // The table's context menu from the keyboard: for the selection, or the keyboard's row when
    // nothing is selected. The caller owns the menu.
    Q_INVOKABLE quillet::app::TrackMenuModel* selectionMenu();
    // The table's context menu for a click on `row` (negative: empty space): for the selection
    // when it holds the row, else for the row alone. The caller owns the menu.
    Q_INVOKABLE quillet::app::TrackMenuModel* tableMenu(int row);
    // The list's context menu: the row's track alone, with no playlist.
    Q_INVOKABLE quillet::app::TrackMenuModel* listMenu(int row);
    Q_INVOKABLE void toggleFavorite(int row);
    // The row's title came into view.
    Q_INVOKABLE void rowShown(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();
    void showAlbumChanged();
    void showDiscChanged();
    void selectionChanged();
    void currentChanged();
    void listLayoutChanged();
    void reachedEnd();
    void playlistEdited();

  private:
    void followZone();
    void rowsChanged(const QList<int>& roles);
    // Counts the second lines and disc headers from row `from` on, then tells the list.
    void layOut(std::size_t from);
    void selected();
    void selectRange(int row);
    // Puts the keyboard on `row` (kept within the rows), keeping a row held for a reload.
    void placeCurrent(int row);
    // Puts the keyboard back on the row it had before the rows were emptied, once it is there.
    void restoreCurrent();

    LibraryActions& actions_;
    std::vector<kit::schemas::Track> tracks_;
    std::optional<std::int64_t> playlistId_;
    bool showAlbum_ = false;
    bool showDisc_ = false;
    // Entry i: of the rows above row i, those with a second line, and those with a disc header;
    // one entry more than there are rows.
    std::vector<int> secondLinesBefore_{0};
    std::vector<int> discHeadersBefore_{0};
    std::set<int> selection_;
    int anchor_ = -1;
    int current_ = -1;
    // The keyboard's row while the rows are emptied for a reload; -1 for none.
    int heldCurrent_ = -1;
    // The zone as last seen: its current track and whether it plays.
    std::optional<std::int64_t> currentTrackId_;
    bool playing_ = false;
};

}  // namespace quillet::app
