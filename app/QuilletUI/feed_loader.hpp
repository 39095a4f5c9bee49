#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/mix_card.hpp"

namespace quillet::ui {

// The paged model of the home feed: it asks the server for one page at a time, appends the
// sections of each page that were not shown yet, and says whether more can come, whether a
// request runs and whether the last one failed. One row per section, in arrival order.
//
// States: idle with pages to come (`nextPage` present), loading, ended (`nextPage` absent) and
// failed (`nextPage` absent, `failed`); only `reset` leaves the last two. Setting a property to
// its current value notifies nobody. `reset` abandons a request still under way: its reply is
// dropped when it comes, and the next `loadMore` asks for page 0 at once. Replies that arrive
// after the loader is gone are dropped too. Main thread only.
class FeedLoader : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The page's C++ side makes the feed loader and hands it its server.")

    Q_PROPERTY(bool hasNextPage READ hasNextPage NOTIFY nextPageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)

  public:
    enum Role {
        SectionIdRole = Qt::UserRole + 1,
        KindRole,
        TitleRole,
        ReasonRole,
        // List of maps, one per mix, with the properties of its MixCard (mixCardProperties).
        MixesRole,
    };
    Q_ENUM(Role)

    explicit FeedLoader(QObject* parent = nullptr);

    const std::vector<kit::schemas::FeedSection>& sections() const { return sections_; }
    std::optional<std::int64_t> nextPage() const { return nextPage_; }
    bool hasNextPage() const { return nextPage_.has_value(); }
    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    bool empty() const { return sections_.empty(); }

    // Empties the sections, sets `nextPage` to 0 and clears `failed` (see the class comment for a
    // request under way).
    void reset();
    // Asks for page `nextPage` in the user's content language and merges it when it comes.
    // Does nothing without a server, without a next page, or while a request runs.
    void loadMore(const std::optional<kit::QuilletServer>& server);

    // How the mix cards resolve artwork keys (the page gives the server's addresses at 300
    // pixels); without it the cards show no pictures.
    void setArtworkResolver(ArtworkResolver resolver);
    // How the mix cards play a mix.
    void setMixPlayback(MixPlayback playback);

    // The actions of the card of mix `mix` in section `section`; rows out of range do nothing,
    // and so does `shuffleMix` when no shuffle is offered.
    Q_INVOKABLE void playMix(int section, int mix) const;
    Q_INVOKABLE void shuffleMix(int section, int mix) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void nextPageChanged();
    void loadingChanged();
    void failedChanged();
    void emptyChanged();

  private:
    void apply(std::expected<kit::schemas::FeedPage, kit::LinkError> outcome);
    void append(std::vector<kit::schemas::FeedSection> fresh);
    const kit::schemas::Mix* mixAt(int section, int mix) const;
    void setNextPage(std::optional<std::int64_t> page);
    void setLoading(bool loading);
    void setFailed(bool failed);

    std::vector<kit::schemas::FeedSection> sections_;
    std::optional<std::int64_t> nextPage_ = 0;
    bool loading_ = false;
    bool failed_ = false;
    ArtworkResolver artworkResolver_;
    MixPlayback playback_;
    kit::LatestRequest request_;
};

}  // namespace quillet::ui
