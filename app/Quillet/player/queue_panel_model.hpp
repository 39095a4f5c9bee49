#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::kit::schemas {
struct Track;
}

namespace quillet::app {

class AppModel;

// The queue panel's view model: the selected zone's now-playing header, its queue as rows and
// the queue's commands. It never edits the rows itself: they follow the app model's queue once
// the server reported the change. Every row stands for its entry's queue position, and the
// commands send positions, never row offsets (the two differ once the queue has gaps).
// Main thread only.
class QueuePanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the main window.")

    // Roles: position, title, artist, artworkUrl, durationText, current, past, autoplayHeading
    // (the first entry that autoplay added, which the "Autoplay" heading stands above).
    Q_PROPERTY(quillet::ui::RowListModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY changed)
    Q_PROPERTY(bool autoplayOn READ autoplayOn NOTIFY changed)
    Q_PROPERTY(bool hasHeader READ hasHeader NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(QString headerArtist READ headerArtist NOTIFY changed)
    Q_PROPERTY(QString headerAlbum READ headerAlbum NOTIFY changed)
    Q_PROPERTY(QUrl headerArtworkUrl READ headerArtworkUrl NOTIFY changed)
    Q_PROPERTY(QString headerQuality READ headerQuality NOTIFY changed)
    Q_PROPERTY(bool headerHiRes READ headerHiRes NOTIFY changed)
    Q_PROPERTY(QString headerFormat READ headerFormat NOTIFY changed)

  public:
    explicit QueuePanelModel(AppModel& model, QObject* parent = nullptr);

    ui::RowListModel* rows() { return &rows_; }
    bool hasItems() const;
    bool autoplayOn() const;
    bool hasHeader() const { return headerTrack() != nullptr; }
    QString headerTitle() const;
    QString headerArtist() const;
    QString headerAlbum() const;
    QUrl headerArtworkUrl() const;
    QString headerQuality() const;
    bool headerHiRes() const;
    QString headerFormat() const;

    // `setAutoplay` with the negation of the autoplay state.
    Q_INVOKABLE void toggleAutoplay();
    Q_INVOKABLE void clear();
    // Plays the entry of row `row` (double-click, "Play").
    Q_INVOKABLE void jumpTo(int row);
    // Removes the entries of these rows ("Remove", the list's delete action).
    Q_INVOKABLE void removeRows(const QVariantList& rows);
    // The rows dragged to the place before row `destination` (the row count: the end).
    Q_INVOKABLE void moveRows(const QVariantList& rows, int destination);

  signals:
    void changed();

  private:
    const kit::schemas::Track* headerTrack() const;
    void update();

    AppModel& model_;
    ui::RowListModel rows_;
    // The position and track id of each row's entry.
    std::vector<std::pair<std::int64_t, std::int64_t>> entries_;
};

}  // namespace quillet::app
