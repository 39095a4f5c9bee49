/*
 * Loads one album's credits from the server and turns them into rows for the view. A load starts
 * in appear, in refresh or on a change of album while shown, and its reply reaches finish, which
 * hands a good record to show or, with no credits held, keeps an error text. Each load carries the
 * generation_ it started with, and a reply whose number no longer matches is ignored. content() is
 * worked out on demand from loading_, credits_ and error_, so changed is emitted after those
 * fields are set.
 */
#include "app/QuilletUI/album_credits_section_model.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QVariantMap>
#include <algorithm>
#include <utility>

#include "app/QuilletUI/credit_texts.hpp"

namespace quillet::ui {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QVariantList groupNames(const kit::schemas::CreditGroup& group) {
    QVariantList names;
    for (const auto& name : group.names) {
        QVariantMap entry{{"name", text(name.name)}, {"detail", creditDetailLine(name)}};
        // Without an id the key is left out, not set to null, so a reader tests for its presence.
        // The explicit qint64 fixes the variant's type whatever std::int64_t is on the platform.
        if (name.artistId) entry.insert("artistId", QVariant::fromValue<qint64>(*name.artistId));
        names << entry;
    }
    return names;
}

QVariantList trackLines(const kit::schemas::TrackCredits& track) {
    QVariantList lines;
    for (const auto& group : track.credits) {
        lines << QVariantMap{{"lead", creditRoleTitle(text(group.role)) + QStringLiteral("  ")},
                             {"names", creditNamesText(group.names)}};
    }
    return lines;
}

// The server's message for an album without a MusicBrainz release names the editor to use.
QString failureText(const kit::LinkError& error) {
    const QString description = error.description();
    // A search inside the text, not a comparison, because the description can wrap the server's
    // words, as in "Server error 502: MusicBrainz did not answer".
    if (description.contains(u"Find Album Info")) {
        return QCoreApplication::translate(
            "QuilletUI",
            "This album is not linked to a MusicBrainz release yet. Use Find Album Info… to "
            "choose it, then credits appear here.");
    }
    return description;
}

}  // namespace

AlbumCreditsSectionModel::AlbumCreditsSectionModel(const kit::QuilletServer& server,
                                                   std::int64_t albumId, WebPageOpener openWebPage,
                                                   QObject* parent)
    : QObject(parent), server_(server), albumId_(albumId), openWebPage_(std::move(openWebPage)) {}

void AlbumCreditsSectionModel::setAlbumId(std::int64_t albumId) {
    if (albumId == albumId_) return;
    albumId_ = albumId;
    emit albumIdChanged();
    if (shown_) appear();
}

AlbumCreditsSectionModel::Content AlbumCreditsSectionModel::content() const {
    // Loading is tested before the error, so a retry after a failure gives LookingUp although
    // error_ stays set until a record arrives.
    if (loading_ && !credits_) return Content::LookingUp;
    if (credits_) return credits_->album.empty() ? Content::NoCredits : Content::Groups;
    if (error_) return Content::Failed;
    return Content::Nothing;
}

bool AlbumCreditsSectionModel::offersTracks() const {
    return content() == Content::Groups && tracks_.count() > 0;
}

void AlbumCreditsSectionModel::setShowTracks(bool show) {
    if (show == showTracks_) return;
    showTracks_ = show;
    emit showTracksChanged();
}

void AlbumCreditsSectionModel::appear() {
    shown_ = true;
    // Raised before load captures it, so replies to earlier loads stop matching while the new
    // one's still does.
    ++generation_;
    load(false);
}

void AlbumCreditsSectionModel::disappear() {
    shown_ = false;
    ++generation_;
    if (std::exchange(loading_, false)) emit changed();
}

void AlbumCreditsSectionModel::refresh() {
    load(true);
}

void AlbumCreditsSectionModel::openReleasePage() const {
    if (releaseUrl_) openWebPage_(*releaseUrl_);
}

void AlbumCreditsSectionModel::load(bool refresh) {
    if (!std::exchange(loading_, true)) emit changed();
    server_.albumCredits(albumId_, refresh,
                         [self = QPointer(this), generation = generation_](
                             std::expected<kit::schemas::AlbumCredits, kit::LinkError> result) {
                             // The QPointer turns null when the model is destroyed, so it is
                             // tested before generation_ is read through it.
                             if (!self || self->generation_ != generation) return;
                             self->finish(std::move(result));
                         });
}

void AlbumCreditsSectionModel::finish(
    std::expected<kit::schemas::AlbumCredits, kit::LinkError> result) {
    loading_ = false;
    if (result) {
        show(std::move(*result));
    } else if (!credits_) {
        error_ = failureText(result.error());
    }
    emit changed();
}

void AlbumCreditsSectionModel::show(kit::schemas::AlbumCredits credits) {
    QList<QVariantList> groupRows;
    for (const auto& group : credits.album) {
        groupRows << QVariantList{text(group.role), creditRoleTitle(text(group.role)).toUpper(),
                                  groupNames(group)};
    }
    QList<QVariantList> trackRows;
    for (const auto& track : credits.tracks) {
        if (track.credits.empty()) continue;
        // The heading's form belongs to the app's own table, like the album page around it.
        const QString heading = QCoreApplication::translate("Quillet", "%1. %2")
                                    .arg(text(track.position), text(track.title));
        // arg() with two arguments fills both places in one pass, so a title that itself contains
        // "%2" is kept as written. Position "1" and title "Dawn" give "1. Dawn".
        trackRows << QVariantList{text(track.position), heading, trackLines(track)};
    }
    releaseUrl_ = webPageUrl(text(credits.releaseUrl));
    error_.reset();
    // The rows and releaseUrl_ are read from credits, so it is moved only after them. finish emits
    // changed once this returns, when offersTracks already counts the new rows.
    credits_ = std::move(credits);
    groups_.setRows(std::move(groupRows));
    tracks_.setRows(std::move(trackRows));
}

}  // namespace quillet::ui
