#include "model/credits_json.hpp"

#include <utility>

namespace quillet::model {

namespace {

// Stored text is read without tracking where in the record a failure lies: the message keeps
// its line and column but names no path.
template <class T>
std::expected<T, json::ReadError> read_stored(std::string_view text) {
    auto record = json::read<T>(text);
    if (!record) record.error().path.clear();
    return record;
}

}  // namespace

std::string AlbumCredits::serialize() const {
    return json::to_json(*this);
}

std::expected<AlbumCredits, json::ReadError> AlbumCredits::deserialize(std::string_view text) {
    return read_stored<AlbumCredits>(text);
}

std::string ArtistAbout::serialize() const {
    return json::to_json(*this);
}

std::expected<ArtistAbout, json::ReadError> ArtistAbout::deserialize(std::string_view text) {
    return read_stored<ArtistAbout>(text);
}

}  // namespace quillet::model
