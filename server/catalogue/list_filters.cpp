/*
 * Turns a list query into the parts of an SQL statement: a WHERE clause with its bound values,
 * ORDER BY keys and a page window. Comma-separated input is split, parsed where numbers are
 * wanted, and handed to a Builder, which collects conditions and values in step so that each value
 * meets its placeholder by position. List pieces that cannot be used are dropped without an error,
 * so a filter left with none does not narrow the list. The statement that takes the fragments has
 * to supply the table aliases they name.
 */
#include "server/catalogue/list_filters.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/text/ascii.hpp"
#include "core/text/unicode.hpp"

namespace quillet::catalogue::query {

namespace {

// A signed 64-bit decimal: an optional "+" or "-" and digits only, without overflow.
std::optional<std::int64_t> parse_integer(std::string_view piece) {
    // from_chars reads a "-" but not a "+", so the plus is removed first. The digit check then
    // keeps "+-5" from being read as -5.
    if (piece.starts_with('+')) {
        piece.remove_prefix(1);
        if (piece.empty() || piece.front() < '0' || piece.front() > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // The whole piece has to be consumed: "96k" is refused although 96 was read. A number beyond
    // 64 bits sets the error.
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

// Pieces that are no integer are skipped, and repeats are kept: "24,abc,24" gives 24 and 24.
std::vector<sqlite::Value> integer_values(const std::optional<std::string>& list) {
    std::vector<sqlite::Value> values;
    if (!list) return values;
    for (const auto& piece : split_list(*list)) {
        if (auto value = parse_integer(piece)) values.emplace_back(*value);
    }
    return values;
}

std::vector<sqlite::Value> text_values(const std::optional<std::string>& list) {
    std::vector<sqlite::Value> values;
    if (!list) return values;
    for (auto& piece : split_list(*list))
        values.emplace_back(std::move(piece));
    return values;
}

std::string placeholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += i == 0 ? "?" : ",?";
    return text;
}

constexpr std::string_view kWhere = " WHERE ";

// Keys are the names accepted in the query's missing list. Artwork and year count as missing only
// when neither the track nor its album has one; genres live in a link table, so their absence
// needs NOT EXISTS.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kMissingConditions = {{
    {"artwork", "coalesce(t.artwork_hash, al.artwork_hash) IS NULL"},
    {"year", "coalesce(t.year, al.year) IS NULL"},
    {"genre", "NOT EXISTS (SELECT 1 FROM track_genres tg WHERE tg.track_id = t.id)"},
    {"label", "al.label IS NULL"},
    {"composer", "t.composer IS NULL"},
    {"trackNo", "t.track_no IS NULL"},
}};

// Conditions are joined in the order they were added. A condition must hold as many "?" as the
// values passed with it, since nothing here checks the two against each other, and one containing
// OR must bring its own parentheses because AND binds tighter.
class Builder {
  public:
    void add(std::string condition) { conditions_.push_back(std::move(condition)); }
    void add(std::string condition, std::vector<sqlite::Value> values) {
        add(std::move(condition));
        for (auto& value : values)
            values_.push_back(std::move(value));
    }
    void add_in(std::string_view column, std::vector<sqlite::Value> values) {
        // No values means no condition, so a list of nothing but junk leaves the column unfiltered
        // instead of matching no row.
        if (values.empty()) return;
        std::string condition = std::string(column) + " IN (" + placeholders(values.size()) + ")";
        add(std::move(condition), std::move(values));
    }

    // Callable only on an rvalue, because it moves the values out and leaves the builder spent.
    WhereFragment finish() && {
        WhereFragment fragment;
        for (std::size_t i = 0; i < conditions_.size(); ++i) {
            fragment.text += i == 0 ? kWhere : " AND ";
            fragment.text += conditions_[i];
        }
        fragment.values = std::move(values_);
        return fragment;
    }

  private:
    std::vector<std::string> conditions_;
    std::vector<sqlite::Value> values_;
};

}  // namespace

std::vector<std::string> split_list(std::string_view list) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        // On the last piece comma is npos, and substr cuts the oversized length to the rest of the
        // text. After a trailing comma start equals the size, which substr still accepts and
        // answers with an empty piece.
        const auto piece = text::trim(list.substr(start, comma - start));
        if (!piece.empty()) pieces.emplace_back(piece);
        if (comma == std::string_view::npos) return pieces;
        start = comma + 1;
    }
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "Café/" has 6 bytes but
// counts 5, as the é takes two.
std::size_t character_count(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::ranges::count_if(utf8, [](char c) { return (c & 0xC0) != 0x80; }));
}

// For example, "50%" becomes "%50\%%": only the outer signs are wildcards.
std::string like_pattern(std::string_view text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// value_ is chosen by nul_, which therefore has to be declared, and so initialised, before it. The
// instr form needs the text lower-cased here, because its condition lowers only the column.
SubstringSearch::SubstringSearch(std::string_view text)
    : nul_(text.find('\0') != std::string_view::npos),
      value_(nul_ ? text::to_lower_ascii(text) : like_pattern(text)) {}

std::string SubstringSearch::condition(std::string_view column, std::string_view parameter) const {
    if (nul_) return fmt::format("instr(lower({}), {}) > 0", column, parameter);
    return fmt::format("{} LIKE {} ESCAPE '\\'", column, parameter);
}

std::string id_list(const std::vector<std::int64_t>& ids) {
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(ids[i]);
    }
    return text;
}

// The order of the add calls fixes the order of both text and values, whatever order the client
// used. A comparison with NULL is not true, so a track without a year, for instance, drops out
// once either year bound is set.
WhereFragment filters(const model::ListQuery& query) {
    Builder where;
    if (query.availableOnly.value_or(true)) where.add("t.available = 1 AND s.online = 1");
    where.add_in("t.sample_rate", integer_values(query.sampleRate));
    where.add_in("t.bits", integer_values(query.bits));
    where.add_in("al.label", text_values(query.label));
    if (auto genres = text_values(query.genre); !genres.empty()) {
        // genres.name is COLLATE NOCASE, so genre names match without regard to ASCII case.
        std::string condition =
            "EXISTS (SELECT 1 FROM track_genres tg JOIN genres g ON g.id = tg.genre_id "
            "WHERE tg.track_id = t.id AND g.name IN (" +
            placeholders(genres.size()) + "))";
        where.add(std::move(condition), std::move(genres));
    }
    if (query.yearFrom) where.add("coalesce(t.year, al.year) >= ?", {*query.yearFrom});
    if (query.yearTo) where.add("coalesce(t.year, al.year) <= ?", {*query.yearTo});
    if (query.folder) {
        std::string_view folder = *query.folder;
        while (folder.starts_with('/'))
            folder.remove_prefix(1);
        while (folder.ends_with('/'))
            folder.remove_suffix(1);
        // A folder made of slashes alone is empty by now and filters nothing.
        if (!folder.empty()) {
            // The added slash ends the match at a folder boundary: "Jazz" finds "Jazz" and
            // "Jazz/Live" but not "Jazzy". Comparing a substr instead of using LIKE lets "%" and
            // "_" in folder names stand for themselves.
            std::string prefix = std::string(folder) + "/";
            // The database's substr counts characters, not bytes.
            const auto length = static_cast<std::int64_t>(character_count(prefix));
            where.add("(t.folder = ? OR substr(t.folder, 1, ?) = ?)",
                      {std::string(folder), length, std::move(prefix)});
        }
    }
    // The id is bound twice, once for the album's artist and once for the track's own artists.
    if (query.artistId) {
        where.add(
            "(al.album_artist_id = ? OR EXISTS (SELECT 1 FROM track_artists ta "
            "WHERE ta.track_id = t.id AND ta.artist_id = ?))",
            {*query.artistId, *query.artistId});
    }
    if (query.albumId) where.add("t.album_id = ?", {*query.albumId});
    if (query.tagsIncomplete.value_or(false)) where.add("t.tags_incomplete = 1");
    if (query.missing) {
        std::string missing;
        for (const auto& name : split_list(*query.missing)) {
            const auto* found = std::ranges::find(
                kMissingConditions, name, &std::pair<std::string_view, std::string_view>::first);
            // Unknown names are passed over; if no known one remains, missing stays empty and no
            // condition is added.
            if (found == kMissingConditions.end()) continue;
            missing += missing.empty() ? "(" : " OR ";
            missing += found->second;
        }
        if (!missing.empty()) where.add(missing + ")");
    }
    return std::move(where).finish();
}

// The view points into text, so it is valid only while the fragment lives unchanged.
std::string_view WhereFragment::conditions() const {
    std::string_view conditions = text;
    if (conditions.starts_with(kWhere)) conditions.remove_prefix(kWhere.size());
    return conditions;
}

// An offset past the end gives an empty page, and the last page may be short: with 3 ids, offset 2
// and limit 2, first is 2 and last is 3. The offset must not be negative, which page_window
// ensures.
std::vector<std::int64_t> page_of(const std::vector<std::int64_t>& ids, const PageWindow& window) {
    const auto size = static_cast<std::int64_t>(ids.size());
    const std::int64_t first = std::min(window.offset, size);
    const std::int64_t last = std::min(first + window.limit, size);
    return {ids.begin() + first, ids.begin() + last};
}

PageWindow page_window(const model::ListQuery& query) {
    return PageWindow{.limit = query.limit ? std::clamp<std::int64_t>(*query.limit, 1, 1000) : 100,
                      .offset = std::max<std::int64_t>(query.offset.value_or(0), 0)};
}

std::string_view direction(const model::ListQuery& query) {
    return query.order == "desc" ? "DESC" : "ASC";
}

// The direction applies to the leading key while the title and year tie-breakers stay ascending;
// for the added time the id follows the same direction, which leaves no ties. The artist keys need
// the alias aa in the statement.
std::string album_order(const model::ListQuery& query) {
    const std::string dir(direction(query));
    const std::string_view sort = query.sort.value_or("");
    if (sort == "year") return "al.year " + dir + ", al.title COLLATE NOCASE";
    if (sort == "added") return "al.added_at " + dir + ", al.id " + dir;
    if (sort == "artist") {
        return "aa.name COLLATE NOCASE " + dir + ", al.year, al.title COLLATE NOCASE";
    }
    return "al.title COLLATE NOCASE " + dir;
}

std::string track_order(const model::ListQuery& query) {
    const std::string dir(direction(query));
    const std::string_view sort = query.sort.value_or("");
    if (sort == "year") {
        return "coalesce(t.year, al.year) " + dir +
               ", al.title COLLATE NOCASE, t.disc_no, t.track_no";
    }
    if (sort == "album") return "al.title COLLATE NOCASE " + dir + ", t.disc_no, t.track_no";
    if (sort == "added") return "t.added_at " + dir + ", t.id " + dir;
    if (sort == "artist") {
        return "t.artist_display COLLATE NOCASE " + dir +
               ", al.title COLLATE NOCASE, t.disc_no, t.track_no";
    }
    if (sort == "duration") return "t.duration_ms " + dir;
    return "t.title COLLATE NOCASE " + dir;
}

// A bare 4 in ORDER BY means the fourth result column, so a statement using this order must keep
// the value to sort by in that place.
std::string artist_order(const model::ListQuery& query) {
    const std::string dir(direction(query));
    if (query.sort == "albums")
        return "4 " + dir + ", coalesce(a.sort_name, a.name) COLLATE NOCASE";
    return "coalesce(a.sort_name, a.name) COLLATE NOCASE " + dir;
}

}  // namespace quillet::catalogue::query
