/*
 * Gives sidebar items and routes value semantics: the factories fill in the one payload that
 * belongs to the kind, and equality and hashing then look at the kind and that payload alone.
 * Equality and hash_append must stay in step, since unordered containers need equal values to hash
 * alike. A new kind with a payload needs a branch in both.
 */
#include "app/Quillet/shell/navigation.hpp"

#include <utility>

#include "app/QuilletKit/types/enumeration.hpp"

namespace quillet::app {

SidebarItem SidebarItem::smart(kit::SmartList list) {
    SidebarItem item(Kind::smart);
    item.list_ = list;
    return item;
}

SidebarItem SidebarItem::playlist(std::int64_t id) {
    SidebarItem item(Kind::playlist);
    item.playlistId_ = id;
    return item;
}

bool operator==(const SidebarItem& a, const SidebarItem& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case SidebarItem::Kind::smart:
            return a.list_ == b.list_;
        case SidebarItem::Kind::playlist:
            return a.playlistId_ == b.playlistId_;
        // The remaining kinds carry no payload, so the same kind is enough.
        default:
            return true;
    }
}

void hash_append(kit::Hasher& hasher, const SidebarItem& item) {
    hasher.combine_word(static_cast<std::uint64_t>(item.kind()));
    if (item.kind() == SidebarItem::Kind::smart) {
        hasher.combine_bytes(kit::rawValue(item.smartList()));
    } else if (item.kind() == SidebarItem::Kind::playlist) {
        hasher.combine_word(static_cast<std::uint64_t>(item.playlistId()));
    }
}

Route Route::withId(Kind kind, std::int64_t id) {
    Route route(kind);
    route.id_ = id;
    return route;
}

Route Route::album(std::int64_t id) {
    return withId(Kind::album, id);
}

Route Route::artist(std::int64_t id) {
    return withId(Kind::artist, id);
}

Route Route::genre(std::string name) {
    Route route(Kind::genre);
    route.genre_ = std::move(name);
    return route;
}

bool operator==(const Route& a, const Route& b) {
    if (a.kind_ != b.kind_) return false;
    // Genre names compare exactly, so "Jazz" and "jazz" are two routes; albums and artists compare
    // by id.
    return a.kind_ == Route::Kind::genre ? a.genre_ == b.genre_ : a.id_ == b.id_;
}

void hash_append(kit::Hasher& hasher, const Route& route) {
    // The kind goes in first, so album 1 and artist 1 feed the hasher different input.
    hasher.combine_word(static_cast<std::uint64_t>(route.kind()));
    if (route.kind() == Route::Kind::genre) {
        hasher.combine_bytes(route.genreName());
    } else {
        hasher.combine_word(static_cast<std::uint64_t>(route.id()));
    }
}

}  // namespace quillet::app

std::size_t std::hash<quillet::app::SidebarItem>::operator()(
    const quillet::app::SidebarItem& item) const {
    quillet::kit::Hasher hasher;
    // Found by argument-dependent lookup, as this code stands outside the namespace that declares
    // hash_append.
    hash_append(hasher, item);
    return hasher.finish();
}

std::size_t std::hash<quillet::app::Route>::operator()(const quillet::app::Route& route) const {
    quillet::kit::Hasher hasher;
    hash_append(hasher, route);
    return hasher.finish();
}
