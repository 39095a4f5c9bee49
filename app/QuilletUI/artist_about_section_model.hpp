#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/row_list_model.hpp"
#include "app/QuilletUI/web_page_link.hpp"

namespace quillet::ui {

// The state behind the artist page's "About" card: short facts, a biography with its source and
// the artist's pages elsewhere, in the user's content language.
//
// `appear` loads the record of the current artist id; changing the id while shown loads the new
// one; `disappear` stops. A new id or `disappear` drops the reply of the load under way, and
// a load cut short that way counts as failed. A record that arrives replaces the one shown; a
// failed load removes it, so the card goes away: there is no error text and no retry. The server is
// never asked to refresh the record. Main thread only; the server's completions arrive there.
class ArtistAboutSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows it, with the page's server")

    Q_PROPERTY(qint64 artistId READ artistId WRITE setArtistId NOTIFY artistIdChanged)
    // The card is shown: a record with a biography, a kind or some facts.
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString facts READ facts NOTIFY changed)
    Q_PROPERTY(bool hasBio READ hasBio NOTIFY changed)
    Q_PROPERTY(QString bio READ bio NOTIFY changed)
    // The "From Wikipedia" link: the biography's source is a web address.
    Q_PROPERTY(bool showsBioSource READ showsBioSource NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    // The chips: the links other than Wikipedia and Wikidata whose address is a web address.
    // Roles "url" (text) and "title".
    Q_PROPERTY(quillet::ui::RowListModel* links READ links CONSTANT)

  public:
    using LanguageSource = std::function<QString()>;

    // `contentLanguage` is asked at every load; by default the user's preferred one.
    ArtistAboutSectionModel(const kit::QuilletServer& server, std::int64_t artistId,
                            WebPageOpener openWebPage = desktopWebPageOpener(),
                            LanguageSource contentLanguage = {}, QObject* parent = nullptr);

    std::int64_t artistId() const { return artistId_; }
    void setArtistId(std::int64_t artistId);

    bool visible() const;
    QString facts() const { return facts_; }
    bool hasBio() const { return about_ && about_->bio; }
    QString bio() const;
    bool showsBioSource() const { return bioSource_.has_value(); }
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    RowListModel* links() { return &links_; }
    const std::optional<kit::schemas::ArtistAbout>& about() const { return about_; }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void openBioSource() const;
    // Opens the page of the chip in `row` of `links`.
    Q_INVOKABLE void openLink(int row) const;

  signals:
    void artistIdChanged();
    void changed();
    void expandedChanged();

  private:
    void load();
    void cancel();
    void show(std::optional<kit::schemas::ArtistAbout> about);

    kit::QuilletServer server_;
    std::int64_t artistId_;
    WebPageOpener openWebPage_;
    LanguageSource contentLanguage_;
    bool shown_ = false;
    // Goes up whenever the artist changes or the section goes away: replies of loads started
    // before are dropped.
    std::uint64_t generation_ = 0;
    bool loading_ = false;

    std::optional<kit::schemas::ArtistAbout> about_;
    QString facts_;
    std::optional<QUrl> bioSource_;
    bool expanded_ = false;
    RowListModel links_{{"url", "title"}};
};

}  // namespace quillet::ui
