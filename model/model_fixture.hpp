#pragma once

// Values and helpers shared by the record tests.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/record.hpp"
#include "model/album.hpp"
#include "model/track.hpp"

namespace quillet::model::testing {

// A track with every field set (strings that need escaping included), and one with every
// optional field absent and every list empty.
Track full_track();
Track minimal_track();
// The JSON form of each.
extern const std::string_view full_track_json;
extern const std::string_view minimal_track_json;

Album full_album();
extern const std::string_view full_album_json;

// The reader's message with its path and position, or "(read)" when the text reads.
template <class T>
std::string failure_of(std::string_view text) {
    auto result = json::read<T>(text);
    return result ? "(read)" : result.error().to_string();
}

// A record's JSON appended to a buffer that already holds bytes, less those bytes: the same as
// its JSON on its own, because one writer serves every sink.
template <class T>
std::string appended_json(const T& value) {
    std::string buffer = "{\"type\":\"x\",\"data\":";
    const std::size_t start = buffer.size();
    json::append_json(buffer, value);
    return buffer.substr(start);
}

}  // namespace quillet::model::testing
