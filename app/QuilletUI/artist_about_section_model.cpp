/*
 * Loads an artist's record in the content language and prepares what the card shows: facts, source
 * address and link chips. Every outcome ends in show, which takes a record or nothing, replaces
 * all of this together and emits changed once. appear, disappear and a change of artist while
 * shown go through cancel, which raises generation_ so that replies to earlier loads are ignored.
 */
#include "app/QuilletUI/artist_about_section_model.hpp"

#include <QPointer>
#include <utility>

#include "app/QuilletKit/link/server_address.hpp"
#include "app/QuilletUI/about_texts.hpp"

namespace quillet::ui {

ArtistAboutSectionModel::ArtistAboutSectionModel(const kit::QuilletServer& server,
                                                 std::int64_t artistId, WebPageOpener openWebPage,
                                                 LanguageSource contentLanguage, QObject* parent)
    : QObject(parent),
      server_(server),
      artistId_(artistId),
      openWebPage_(std::move(openWebPage)),
      contentLanguage_(contentLanguage ? std::move(contentLanguage) : LanguageSource([] {
          // Calling an empty std::function throws, so a missing source is replaced here and load
          // can call it unchecked.
          return kit::preferredContentLanguage();
      })) {}

void ArtistAboutSectionModel::setArtistId(std::int64_t artistId) {
    if (artistId == artistId_) return;
    artistId_ = artistId;
    emit artistIdChanged();
    if (shown_) appear();
}

bool ArtistAboutSectionModel::visible() const {
    return about_ && (about_->bio || about_->kind || !facts_.isEmpty());
}

QString ArtistAboutSectionModel::bio() const {
    return hasBio() ? QString::fromStdString(*about_->bio) : QString();
}

void ArtistAboutSectionModel::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    emit expandedChanged();
}

void ArtistAboutSectionModel::appear() {
    shown_ = true;
    // Must come before load: it makes older replies stale and clears loading_, and load then
    // captures the new generation. With no load under way, the record shown stays until the next
    // reply.
    cancel();
    load();
}

void ArtistAboutSectionModel::disappear() {
    shown_ = false;
    cancel();
}

void ArtistAboutSectionModel::cancel() {
    ++generation_;
    // A load cut short counts as failed: the card of the artist before goes.
    if (std::exchange(loading_, false)) show(std::nullopt);
}

void ArtistAboutSectionModel::openBioSource() const {
    if (bioSource_) openWebPage_(*bioSource_);
}

void ArtistAboutSectionModel::openLink(int row) const {
    // The row holds the address as text, so it is turned into a URL again here, and nothing opens
    // if that gives none.
    if (const auto url = webPageUrl(links_.value(row, "url").toString())) openWebPage_(*url);
}

void ArtistAboutSectionModel::load() {
    loading_ = true;
    // The language is asked for here, at each load, so a changed preference takes effect with the
    // next one.
    server_.artistAbout(artistId_, contentLanguage_(), false,
                        [self = QPointer(this), generation = generation_](
                            std::expected<kit::schemas::ArtistAbout, kit::LinkError> result) {
                            if (!self || self->generation_ != generation) return;
                            self->loading_ = false;
                            self->show(result ? std::optional(std::move(*result)) : std::nullopt);
                        });
}

void ArtistAboutSectionModel::show(std::optional<kit::schemas::ArtistAbout> about) {
    QList<QVariantList> chips;
    if (about) {
        for (const auto& link : about->links) {
            if (link.kind == "wikipedia" || link.kind == "wikidata") continue;
            const QString url = QString::fromStdString(link.url);
            // A link without a usable web address gets no chip, so row numbers count the chips
            // kept, not the record's links.
            if (!webPageUrl(url)) continue;
            chips << QVariantList{url, linkTitle(QString::fromStdString(link.kind))};
        }
    }
    facts_ = about ? artistFacts(*about) : QString();
    bioSource_ = about && about->bioSource ? webPageUrl(QString::fromStdString(*about->bioSource))
                                           : std::nullopt;
    // Moved last, since the chips, facts and source above are read from about. changed follows
    // when every field agrees with the new record.
    about_ = std::move(about);
    links_.setRows(std::move(chips));
    emit changed();
}

}  // namespace quillet::ui
