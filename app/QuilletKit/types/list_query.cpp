/*
 * Turns the current filter into query pairs and tells whether it narrows the list. `items` emits
 * offset and limit unconditionally and the other pairs only when their fields are set, so a
 * default query gives just offset=0 and limit=200.
 */
#include "app/QuilletKit/types/list_query.hpp"

#include <charconv>

namespace quillet::kit {

namespace {

std::string decimal(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The values' texts joined with "," in list order.
template <class T, class Text>
std::string joined(const std::vector<T>& values, Text text) {
    // `text` converts one element, so the same loop serves numbers through `decimal` and strings
    // through `same`: {44100, 96000} gives "44100,96000".
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += text(values[i]);
    }
    return out;
}

std::string same(const std::string& text) {
    return text;
}

}  // namespace

bool ListQuery::isFiltered() const {
    return !sampleRates.empty() || !bits.empty() || !genres.empty() || !labels.empty() ||
           yearFrom.has_value() || yearTo.has_value() || folder.has_value();
}

std::vector<std::pair<std::string, std::string>> ListQuery::items() const {
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("offset", decimal(offset));
    out.emplace_back("limit", decimal(limit));
    if (sort) out.emplace_back("sort", *sort);
    // Ascending order is expressed by leaving the "order" pair out.
    if (descending) out.emplace_back("order", "desc");
    if (!sampleRates.empty()) out.emplace_back("sampleRate", joined(sampleRates, decimal));
    if (!bits.empty()) out.emplace_back("bits", joined(bits, decimal));
    if (!genres.empty()) out.emplace_back("genre", joined(genres, same));
    if (!labels.empty()) out.emplace_back("label", joined(labels, same));
    // From here on presence decides, not content: a year of 0 is sent, and so is an empty folder,
    // which `isFiltered` counts as well.
    if (yearFrom) out.emplace_back("yearFrom", decimal(*yearFrom));
    if (yearTo) out.emplace_back("yearTo", decimal(*yearTo));
    if (folder) out.emplace_back("folder", *folder);
    if (artistId) out.emplace_back("artistId", decimal(*artistId));
    if (albumId) out.emplace_back("albumId", decimal(*albumId));
    return out;
}

}  // namespace quillet::kit
