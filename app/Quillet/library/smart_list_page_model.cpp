/*
 * Keeps a page of tracks in step with the chosen smart list and the library version. Choosing a
 * list, by value or by text, only stores it and signals the change; the request goes out when
 * refresh is called, and its answer goes to the row model.
 */
#include "app/Quillet/library/smart_list_page_model.hpp"

#include <vector>

namespace quillet::app {

SmartListPageModel::SmartListPageModel(LibraryActions& actions, kit::SmartList kind,
                                       QObject* parent)
    : QObject(parent), actions_(actions), kind_(kind), rows_(actions) {}

void SmartListPageModel::setKind(kit::SmartList kind) {
    if (kind == kind_) return;
    kind_ = kind;
    emit kindChanged();
}

QString SmartListPageModel::kindText() const {
    return QString::fromUtf8(kit::rawValue(kind_));
}

void SmartListPageModel::setKindText(const QString& text) {
    // Text that names no smart list is ignored: the present list stays and no signal is sent.
    if (const auto kind = kit::fromRawValue<kit::SmartList>(text.toStdString())) setKind(*kind);
}

QString SmartListPageModel::title() const {
    switch (kind_) {
        case kit::SmartList::mostPlayed:
            return QStringLiteral("Most Played");
        case kit::SmartList::recentlyPlayed:
            return QStringLiteral("Recently Played");
        case kit::SmartList::recentlyAdded:
            return QStringLiteral("Recently Added");
    }
    return {};
}

void SmartListPageModel::refresh() {
    const std::pair key{kind_, actions_.libraryVersion()};
    // The list and the version are compared together, so the same list at a new version is
    // requested again.
    if (!key_.changesTo(key)) return;
    actions_.server().smart(
        kind_, loads_.track<std::vector<kit::schemas::Track>>(
                   [this](std::expected<std::vector<kit::schemas::Track>, kit::LinkError> tracks) {
                       rows_.setTracks(tracks.value_or(std::vector<kit::schemas::Track>{}));
                   }));
}

}  // namespace quillet::app
