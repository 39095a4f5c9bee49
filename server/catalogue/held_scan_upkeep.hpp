#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "server/catalogue/library.hpp"
#include "server/catalogue/row_writer.hpp"

namespace quillet::catalogue {

// The secondary indexes of the tables a scan fills, as the schema creates them, and whether a
// first scan holds each back.
struct SecondaryIndex {
    std::string_view name;
    std::string_view sql;
    bool held = true;
};
// The album and artist lists, the search and an album's page look up an album's tracks and an
// artist's credits once per album or artist: without these two indexes each lookup reads the
// whole table, which made each of their answers take seconds while a first scan ran. Kept up
// during the scan, they cost it no measurable time.
inline constexpr SecondaryIndex kScanSecondaryIndexes[] = {
    {"tracks_album", "CREATE INDEX tracks_album ON tracks (album_id, disc_no, track_no)", false},
    {"tracks_md5", "CREATE INDEX tracks_md5 ON tracks (flac_md5)"},
    {"tracks_added", "CREATE INDEX tracks_added ON tracks (added_at)"},
    {"track_artists_artist", "CREATE INDEX track_artists_artist ON track_artists (artist_id, role)",
     false},
    {"track_genres_genre", "CREATE INDEX track_genres_genre ON track_genres (genre_id)"},
};

// Search rows a held upkeep indexes per transaction.
inline constexpr std::size_t kHeldSearchRowsPerPart = 5000;

// Upkeep that the first scan of a source without rows holds back, where it costs a few passes
// instead of a little work per track:
// - the search rows of its tracks are gathered (ScanBatch::begin takes `search_rows()`) and
//   indexed a few thousand at a time, between batches as they gather and the rest after the last
//   batch;
// - when the catalogue holds no track at all, the secondary indexes above marked held are
//   dropped and built again from the finished tables. No stored row is then slower to find; the
//   scan's own rows are found by scanning their tables meanwhile.
// Readers see the scan's tracks batch by batch as usual, but find them by search only once their
// part is indexed.
//
// `finish` does the upkeep; dropped unfinished (a stopped or failed scan), it is done all the
// same for the batches committed, and a failure then is logged. What a crash in between leaves
// is mended by the next scan of the source (mend_held_upkeep). Used by the scanning thread only.
class HeldScanUpkeep {
  public:
    // Drops the held secondary indexes when the catalogue holds no track row.
    static Result<std::unique_ptr<HeldScanUpkeep>> begin(
        Library& library, std::size_t search_rows_per_part = kHeldSearchRowsPerPart);

    HeldScanUpkeep(Library& library, bool indexes_dropped, std::size_t search_rows_per_part)
        : library_(library),
          indexes_dropped_(indexes_dropped),
          rows_per_part_(std::max<std::size_t>(search_rows_per_part, 1)) {}
    ~HeldScanUpkeep();
    HeldScanUpkeep(const HeldScanUpkeep&) = delete;
    HeldScanUpkeep& operator=(const HeldScanUpkeep&) = delete;

    // Where the batches put their search rows.
    std::vector<SearchRow>* search_rows() { return &search_rows_; }

    // Indexes the gathered search rows in parts of `search_rows_per_part`, each in a transaction
    // of its own, as long as a whole part has gathered; called between batches (it takes the
    // writer connection, which a batch holds until it ends). Done at the end
    // instead, the work would run alone, on one processor, after every file is read.
    Result<void> index_gathered();

    // Builds the dropped indexes again, then indexes the search rows still held. Runs once; later
    // calls do nothing.
    Result<void> finish();

  private:
    Library& library_;
    bool indexes_dropped_;
    std::size_t rows_per_part_;
    bool finished_ = false;
    std::vector<SearchRow> search_rows_;

    Result<void> index_part(std::size_t count);
};

// Puts back what a scan ended by a crash held back: builds the secondary indexes that are
// missing, and tells whether the source has track rows above the last search row, that is rows
// whose search rows were never written (the caller then reads all of the source's files again).
Result<bool> mend_held_upkeep(Library& library, std::int64_t source_id);

}  // namespace quillet::catalogue
