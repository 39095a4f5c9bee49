#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "server/catalogue/count_query.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/value_tally.hpp"

namespace quillet::catalogue {

namespace {

using query::Collation;
using query::StoredValue;
using query::ValueTally;

// Every playable track (available, on an online source) with the columns of its facets. The
// album's year and label come from a reading of the albums, and the genres from one of the genre
// links, so that the tracks are read once for all six lists instead of grouped once per list.
constexpr std::string_view kPlayableTracks =
    "SELECT t.id, t.sample_rate, t.bits, t.year, t.album_id, t.folder FROM tracks t"
    " JOIN sources s ON s.id = t.source_id WHERE t.available = 1 AND s.online = 1";
constexpr std::string_view kTrackIds =
    "SELECT coalesce(min(id), 0), coalesce(max(id), 0) FROM tracks";
constexpr std::string_view kAlbumFacts = "SELECT id, year, label FROM albums";
constexpr std::string_view kGenreLinks = "SELECT track_id, genre_id FROM track_genres";
constexpr std::string_view kGenreNames = "SELECT id, name FROM genres";
// The folder facet's value of one stored folder: the text before its first "/".
constexpr std::string_view kTopFolder =
    "SELECT CASE WHEN instr(?1, '/') > 0 THEN substr(?1, 1, instr(?1, '/') - 1) ELSE ?1 END";

// A facet value as text: integers in decimal, reals in their shortest form, text as stored,
// anything else (null, blob) empty.
std::string facet_text(const StoredValue& value) {
    switch (value.type) {
        case sqlite::ColumnType::integer:
            return std::to_string(value.integer);
        case sqlite::ColumnType::real:
            return fmt::format("{}", value.real);
        case sqlite::ColumnType::text:
            return value.bytes;
        case sqlite::ColumnType::blob:
        case sqlite::ColumnType::null:
            break;
    }
    return {};
}

enum class Order { by_value, by_count };

// The groups of a tally as facet values: by value ascending, or by count descending and equal
// counts by value.
std::vector<model::FacetValue> facet_values(const ValueTally& tally, Order order) {
    auto groups = tally.groups();
    if (order == Order::by_count) {
        std::ranges::stable_sort(groups,
                                 [](const auto& a, const auto& b) { return a.second > b.second; });
    }
    std::vector<model::FacetValue> values;
    values.reserve(groups.size());
    for (const auto& [value, count] : groups) {
        values.push_back(model::FacetValue{.value = facet_text(value), .count = count});
    }
    return values;
}

// Whether the database's character counting (instr) and stepping (substr) agree on `text`, so the
// text before the first "/" is the folder facet's value: no NUL, and continuation bytes only after
// a lead byte. Other texts and blobs are left to the database.
bool plain_text(const std::string& text) {
    bool in_character = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) return false;
        if ((byte & 0xC0) == 0x80) {
            if (!in_character) return false;
        } else {
            in_character = byte >= 0xC0;
        }
    }
    return true;
}

db::Result<StoredValue> top_folder(sqlite::Database& db, const StoredValue& folder) {
    if (folder.type == sqlite::ColumnType::text && plain_text(folder.bytes)) {
        StoredValue top = folder;
        top.bytes.resize(std::min(folder.bytes.size(), folder.bytes.find('/')));
        return top;
    }
    auto statement = db.cached(kTopFolder);
    if (!statement) return std::unexpected(statement.error());
    db::Result<void> bound;
    switch (folder.type) {
        case sqlite::ColumnType::integer:
            bound = (*statement)->bind(1, folder.integer);
            break;
        case sqlite::ColumnType::real:
            bound = (*statement)->bind(1, folder.real);
            break;
        case sqlite::ColumnType::text:
            bound = (*statement)->bind(1, std::string_view(folder.bytes));
            break;
        case sqlite::ColumnType::blob:
            bound =
                (*statement)
                    ->bind(1, std::span(reinterpret_cast<const std::uint8_t*>(folder.bytes.data()),
                                        folder.bytes.size()));
            break;
        case sqlite::ColumnType::null:
            bound = (*statement)->bind(1, std::nullopt);
            break;
    }
    if (!bound) return std::unexpected(bound.error());
    auto top =
        sqlite::first_row(**statement, [](sqlite::Row& row) { return StoredValue::read(row, 0); });
    if (!top) return std::unexpected(top.error());
    return top->value_or(StoredValue{});
}

// The ids of the playable tracks: a bit per id over the range of track ids, or a set when the ids
// lie too far apart for that.
class IdSet {
  public:
    IdSet(std::int64_t low, std::int64_t high) : low_(low) {
        const std::uint64_t span =
            static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
        if (high >= low && span < kMaxBits) bits_.assign(static_cast<std::size_t>(span) + 1, false);
    }
    void insert(std::int64_t id) {
        if (const auto bit = index(id)) {
            bits_[*bit] = true;
        } else {
            set_.insert(id);
        }
    }
    bool contains(std::int64_t id) const {
        if (const auto bit = index(id)) return bits_[*bit];
        return set_.contains(id);
    }

  private:
    static constexpr std::uint64_t kMaxBits = std::uint64_t{1} << 27;  // 16 MiB of bits
    std::optional<std::size_t> index(std::int64_t id) const {
        if (id < low_) return std::nullopt;
        const std::uint64_t bit = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(low_);
        if (bit >= bits_.size()) return std::nullopt;
        return static_cast<std::size_t>(bit);
    }
    std::int64_t low_;
    std::vector<bool> bits_;
    std::unordered_set<std::int64_t> set_;
};

}  // namespace

Result<Counts> Library::counts() {
    auto db = pool_.read();
    // Both figures in one pass over the tracks: the server info asks for them on every call.
    auto statement = db->cached(
        "SELECT count(*), count(DISTINCT t.album_id) FROM tracks t"
        " JOIN sources s ON s.id = t.source_id WHERE t.available = 1 AND s.online = 1");
    if (!statement) return std::unexpected(statement.error());
    auto counts = sqlite::first_row(**statement, [](sqlite::Row& row) {
        return Counts{.tracks = row.integer(0), .albums = row.integer(1)};
    });
    if (!counts) return std::unexpected(counts.error());
    return counts->value_or(Counts{});
}

Result<std::vector<model::Genre>> Library::genres() {
    auto db = pool_.read();
    auto statement = db->cached(
        "SELECT g.id, g.name, count(DISTINCT t.id), count(DISTINCT t.album_id)"
        " FROM genres g JOIN track_genres tg ON tg.genre_id = g.id"
        " JOIN tracks t ON t.id = tg.track_id AND t.available = 1"
        " GROUP BY g.id ORDER BY g.name COLLATE NOCASE");
    if (!statement) return std::unexpected(statement.error());
    return sqlite::collect(**statement, [](sqlite::Row& row) {
        return model::Genre{.id = row.integer(0),
                            .name = row.text(1),
                            .trackCount = row.integer(2),
                            .albumCount = row.integer(3)};
    });
}

Result<model::Facets> Library::facets() {
    auto db = pool_.read();
    // One snapshot for the tracks, the albums and the genre links.
    auto snapshot = sqlite::Transaction::begin(*db);
    if (!snapshot) return std::unexpected(snapshot.error());

    auto walk = [&](std::string_view sql, auto&& visit) -> db::Result<void> {
        auto statement = db->cached(sql);
        if (!statement) return std::unexpected(statement.error());
        return sqlite::for_each_row(**statement, visit);
    };

    struct AlbumFacts {
        StoredValue year;
        StoredValue label;
    };
    std::unordered_map<std::int64_t, AlbumFacts> albums;
    auto walked = walk(kAlbumFacts, [&](sqlite::Row& row) {
        albums.emplace(row.integer(0), AlbumFacts{.year = StoredValue::read(row, 1),
                                                  .label = StoredValue::read(row, 2)});
    });
    if (!walked) return std::unexpected(walked.error());

    auto range = query::query_rows(*db, kTrackIds, {}, [](sqlite::Row& row) {
        return std::pair(row.integer(0), row.integer(1));
    });
    if (!range) return std::unexpected(range.error());
    IdSet playable(range->at(0).first, range->at(0).second);
    ValueTally rates, bits, years, labels, folders;
    walked = walk(kPlayableTracks, [&](sqlite::Row& row) {
        playable.insert(row.integer(0));
        rates.add(row, 1);
        bits.add(row, 2);
        // The album is joined by id: only an integer album id finds one.
        const AlbumFacts* album = nullptr;
        if (row.type(4) == sqlite::ColumnType::integer) {
            if (auto found = albums.find(row.integer(4)); found != albums.end()) {
                album = &found->second;
            }
        }
        if (const auto year = row.type(3); year != sqlite::ColumnType::null) {
            years.add(row, 3, year);
        } else if (album && !album->year.is_null()) {
            years.add(album->year);
        }
        if (album && !album->label.is_null()) labels.add(album->label);
        folders.add(row, 5);
    });
    if (!walked) return std::unexpected(walked.error());

    // Each stored folder becomes its first component; several folders may share one.
    ValueTally top_folders;
    db::Result<void> topped;
    folders.each([&](const StoredValue& folder, std::int64_t count) {
        if (!topped) return;
        auto top = top_folder(*db, folder);
        if (!top) {
            topped = std::unexpected(top.error());
            return;
        }
        top_folders.add(*top, count);
    });
    if (!topped) return std::unexpected(topped.error());

    // A track with three genres counts once in each; only links whose track and genre exist.
    std::unordered_map<std::int64_t, std::int64_t> per_genre;
    walked = walk(kGenreLinks, [&](sqlite::Row& row) {
        if (row.type(0) != sqlite::ColumnType::integer ||
            row.type(1) != sqlite::ColumnType::integer)
            return;
        if (playable.contains(row.integer(0))) ++per_genre[row.integer(1)];
    });
    if (!walked) return std::unexpected(walked.error());
    // Genre names are grouped as the genres table compares them: without regard to case.
    ValueTally genres(Collation::nocase);
    walked = walk(kGenreNames, [&](sqlite::Row& row) {
        if (auto found = per_genre.find(row.integer(0)); found != per_genre.end()) {
            genres.add(StoredValue::read(row, 1), found->second);
        }
    });
    if (!walked) return std::unexpected(walked.error());

    return model::Facets{.sampleRates = facet_values(rates, Order::by_value),
                         .bits = facet_values(bits, Order::by_value),
                         .years = facet_values(years, Order::by_value),
                         .genres = facet_values(genres, Order::by_count),
                         .labels = facet_values(labels, Order::by_count),
                         .folders = facet_values(top_folders, Order::by_value)};
}

}  // namespace quillet::catalogue
