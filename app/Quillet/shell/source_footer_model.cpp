/*
 * Turns the current library source, its connection, the server's info and the discovered servers
 * into the text, colours and menu rows of a footer. New data arrives as a whole State through
 * show(), which rebuilds the rows and emits changed(); the getters compute from that stored state
 * on each call. A chosen row is mapped back to a source and handed to a callback, so the footer
 * itself changes only at the next show().
 */
#include "app/Quillet/shell/source_footer_model.hpp"

#include <algorithm>
#include <utility>

#include "app/Quillet/shell/app_model.hpp"
#include "app/QuilletUI/symbol_glyphs.hpp"
#include "app/QuilletUI/theme.hpp"

namespace quillet::app {
namespace {

SourceFooterModel::Connection connection(AppModel::Status status) {
    switch (status) {
        case AppModel::Status::Connected:
            return SourceFooterModel::Connection::connected;
        case AppModel::Status::Failed:
            return SourceFooterModel::Connection::failed;
        case AppModel::Status::Connecting:
            break;
    }
    return SourceFooterModel::Connection::connecting;
}

SourceFooterModel::State stateOf(const AppModel& app) {
    return {app.source(), connection(app.status()), app.info(), app.discovered()};
}

// The checkmark takes the place of the row's own icon, so the current row shows no laptop or
// server symbol.
QVariantList menuRow(const QString& title, bool current, const char* icon) {
    const QString symbol = QString::fromLatin1(current ? "checkmark" : icon);
    return {title, symbol, ui::SymbolGlyphs::glyph(symbol), current};
}

}  // namespace

SourceFooterModel::SourceFooterModel(State state,
                                     std::function<void(const LibrarySource&)> switchSource,
                                     QObject* parent)
    : QObject(parent), switchSource_(std::move(switchSource)) {
    show(std::move(state));
}

// The callback keeps a reference to `app`, which must therefore outlive any call of choose().
SourceFooterModel::SourceFooterModel(AppModel& app, QObject* parent)
    : SourceFooterModel(
          stateOf(app), [&app](const LibrarySource& source) { app.switchSource(source); }, parent) {
    // Each signal rereads the whole state rather than its own part, so the fields shown together
    // come from one moment.
    const auto follow = [this, &app] { show(stateOf(app)); };
    QObject::connect(&app, &AppModel::sourceChanged, this, follow);
    QObject::connect(&app, &AppModel::statusChanged, this, follow);
    QObject::connect(&app, &AppModel::infoChanged, this, follow);
    QObject::connect(&app, &AppModel::discoveredChanged, this, follow);
}

void SourceFooterModel::show(State state) {
    state_ = std::move(state);
    QList<QVariantList> rows{
        menuRow(LibrarySource::local().label(), state_.source.isLocal(), "laptopcomputer")};
    for (const auto& server : state_.discovered) {
        // A current server that is not among the discovered ones gets no row, and then no row is
        // checked.
        const bool current = state_.source == LibrarySource::remote(server.name, server.url);
        rows << menuRow(server.name, current, "server.rack");
    }
    menuRows_.setRows(std::move(rows));
    emit changed();
}

QString SourceFooterModel::sourceName() const {
    return state_.source.label();
}

QString SourceFooterModel::sourceIcon() const {
    return QString::fromLatin1(state_.source.isLocal() ? "laptopcomputer" : "server.rack");
}

QString SourceFooterModel::sourceGlyph() const {
    return ui::SymbolGlyphs::glyph(sourceIcon());
}

QString SourceFooterModel::statusText() const {
    switch (state_.connection) {
        case Connection::connecting:
            return tr("Connecting…");
        case Connection::failed:
            return tr("Not connected");
        case Connection::connected:
            break;
    }
    // Order matters: without info there are no counts to show, and an offline folder hides them.
    // With 1200 tracks and 96 albums the text is "1200 tracks · 96 albums".
    if (!state_.info) return tr("Connected");
    if (someSourceOffline()) return tr("Music folder offline");
    const QString tracks = QString::number(state_.info->trackCount);
    const QString albums = QString::number(state_.info->albumCount);
    return state_.info->scanning ? tr("%1 tracks · %2 albums · scanning").arg(tracks, albums)
                                 : tr("%1 tracks · %2 albums").arg(tracks, albums);
}

QColor SourceFooterModel::statusColor() const {
    switch (state_.connection) {
        case Connection::connecting:
            return ui::Theme::secondaryLabel();
        case Connection::failed:
            return failureColor();
        case Connection::connected:
            break;
    }
    // `Theme.good` is the gold.
    return someSourceOffline() ? ui::Theme::warn() : ui::Theme::gold();
}

// Must follow the row order built in show(). With two discovered servers, rows 1 and 2 give
// entries 0 and 1, while -1 and 3 give nothing.
std::optional<LibrarySource> SourceFooterModel::sourceAt(int row) const {
    if (row == 0) return LibrarySource::local();
    if (row < 1 || std::size_t(row) > state_.discovered.size()) return std::nullopt;
    const auto& server = state_.discovered[std::size_t(row) - 1];
    return LibrarySource::remote(server.name, server.url);
}

void SourceFooterModel::choose(int row) {
    // The source is a local value, so it stays valid even if the callback leads to show() and
    // replaces the state.
    if (auto source = sourceAt(row)) switchSource_(*source);
}

void SourceFooterModel::openLibrarySettings() {
    emit librarySettingsRequested();
}

QColor SourceFooterModel::failureColor() {
    return QColor(255, 69, 58);
}

bool SourceFooterModel::someSourceOffline() const {
    // One offline source is enough; missing info or an empty source list counts as none offline.
    return state_.info && std::ranges::any_of(state_.info->sources,
                                              [](const auto& source) { return !source.online; });
}

}  // namespace quillet::app
