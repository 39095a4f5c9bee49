/*
 * Turns typed text into a delayed search and spreads the result over three row models. A changed
 * text passes through refresh, which drops the older request and restarts the timer; the timer
 * sends the request, and its reply ends in setResult.
 */
#include "app/Quillet/library/search_results_model.hpp"

#include <utility>

#include "app/Quillet/library/page_rows.hpp"

namespace quillet::app {

SearchResultsModel::SearchResultsModel(LibraryActions& actions, QString text,
                                       std::shared_ptr<kit::TimerFactory> timers, QObject* parent)
    : QObject(parent),
      actions_(actions),
      text_(std::move(text)),
      pauseTimer_(timers->make([this] { send(); })),
      artists_(artistRowRoles()),
      albums_(actions),
      tracks_(actions) {
    tracks_.setShowAlbum(true);
}

void SearchResultsModel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit textChanged();
    refresh();
}

bool SearchResultsModel::noResults() const {
    // Without a result, as before the first reply or after a failure, this is false.
    return result_ && result_->artists.empty() && result_->albums.empty() &&
           result_->tracks.empty();
}

void SearchResultsModel::refresh() {
    // Nothing has been searched at first, which differs even from an empty text, so the first call
    // goes through.
    if (searchedText_ == text_) return;
    searchedText_ = text_;
    // The older text's request, if one is under way, no longer decides what the page shows.
    request_.supersede();
    pauseTimer_->start(pause);
}

void SearchResultsModel::send() {
    actions_.server().search(
        text_, limit, request_.track<kit::schemas::SearchResult>([this](auto result) {
            setResult(result ? std::optional(std::move(*result)) : std::nullopt);
        }));
}

void SearchResultsModel::setResult(std::optional<kit::schemas::SearchResult> result) {
    result_ = std::move(result);
    artists_.setRows(result_ ? artistRows(result_->artists, actions_.server())
                             : QList<QVariantList>());
    albums_.setAlbums(result_ ? result_->albums : std::vector<kit::schemas::Album>());
    tracks_.setTracks(result_ ? result_->tracks : std::vector<kit::schemas::Track>());
    // Emitted last, so that listeners find the three lists in agreement with the result.
    emit changed();
}

}  // namespace quillet::app
