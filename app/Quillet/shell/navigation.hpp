#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "app/QuilletKit/types/client_enums.hpp"
#include "app/QuilletKit/types/hasher.hpp"

// The two values of the main window's navigation: what the sidebar selects, and the drill-down
// pages pushed onto the detail stack.
namespace quillet::app {

// One sidebar row: a library page, a smart list or a playlist.
class SidebarItem {
  public:
    enum class Kind { forYou, albums, artists, tracks, genres, smart, playlist };

    static SidebarItem forYou() { return SidebarItem(Kind::forYou); }
    static SidebarItem albums() { return SidebarItem(Kind::albums); }
    static SidebarItem artists() { return SidebarItem(Kind::artists); }
    static SidebarItem tracks() { return SidebarItem(Kind::tracks); }
    static SidebarItem genres() { return SidebarItem(Kind::genres); }
    static SidebarItem smart(kit::SmartList list);
    static SidebarItem playlist(std::int64_t id);

    Kind kind() const { return kind_; }
    // Meaningful only for `smart`.
    kit::SmartList smartList() const { return list_; }
    // Meaningful only for `playlist`.
    std::int64_t playlistId() const { return playlistId_; }

    // The same case with equal payloads.
    friend bool operator==(const SidebarItem& a, const SidebarItem& b);

  private:
    explicit SidebarItem(Kind kind) : kind_(kind) {}

    Kind kind_;
    kit::SmartList list_ = kit::SmartList::mostPlayed;
    std::int64_t playlistId_ = 0;
};

// The case number, then the smart list's text or the playlist id.
void hash_append(kit::Hasher& hasher, const SidebarItem& item);

// A drill-down page: an album, an artist, or one genre (named exactly, letter case included).
class Route {
  public:
    enum class Kind { album, artist, genre };

    static Route album(std::int64_t id);
    static Route artist(std::int64_t id);
    static Route genre(std::string name);

    Kind kind() const { return kind_; }
    // Meaningful only for `album` and `artist`.
    std::int64_t id() const { return id_; }
    // Meaningful only for `genre`.
    const std::string& genreName() const { return genre_; }

    friend bool operator==(const Route& a, const Route& b);

  private:
    explicit Route(Kind kind) : kind_(kind) {}
    static Route withId(Kind kind, std::int64_t id);

    Kind kind_;
    std::int64_t id_ = 0;
    std::string genre_;
};

void hash_append(kit::Hasher& hasher, const Route& route);

}  // namespace quillet::app

template <>
struct std::hash<quillet::app::SidebarItem> {
    std::size_t operator()(const quillet::app::SidebarItem& item) const;
};

template <>
struct std::hash<quillet::app::Route> {
    std::size_t operator()(const quillet::app::Route& route) const;
};
