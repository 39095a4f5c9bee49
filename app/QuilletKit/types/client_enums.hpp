#pragma once

#include <array>
#include <string_view>

#include "app/QuilletKit/types/enumeration.hpp"

// The client's own small enumerations, with the texts it sends: made from a text by exact,
// case-sensitive match (`fromRawValue`), written as their text (`rawValue`), and coded in JSON
// as that text.
namespace quillet::kit {

// The built-in smart lists; the text is also the list's identity and its path segment.
enum class SmartList { mostPlayed, recentlyPlayed, recentlyAdded };

// A zone's repeat setting, as zone commands send it.
enum class RepeatMode { off, all, one };

// Where added tracks go in a queue.
enum class QueueMode { next, end };

template <>
struct Enumeration<SmartList> {
    static constexpr std::string_view name = "SmartList";
    static constexpr std::array<SmartList, 3> allCases{
        SmartList::mostPlayed, SmartList::recentlyPlayed, SmartList::recentlyAdded};
    static constexpr std::array<std::string_view, 3> rawValues{"most-played", "recently-played",
                                                               "recently-added"};
};

template <>
struct Enumeration<RepeatMode> {
    static constexpr std::string_view name = "RepeatMode";
    static constexpr std::array<RepeatMode, 3> allCases{RepeatMode::off, RepeatMode::all,
                                                        RepeatMode::one};
    static constexpr std::array<std::string_view, 3> rawValues{"off", "all", "one"};
};

template <>
struct Enumeration<QueueMode> {
    static constexpr std::string_view name = "QueueMode";
    static constexpr std::array<QueueMode, 2> allCases{QueueMode::next, QueueMode::end};
    static constexpr std::array<std::string_view, 2> rawValues{"next", "end"};
};

}  // namespace quillet::kit
