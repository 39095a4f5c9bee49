#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/value.hpp"
#include "model/admin.hpp"
#include "model/album.hpp"
#include "model/duplicates.hpp"
#include "model/list_query.hpp"
#include "model/pages.hpp"
#include "model/playlist.hpp"
#include "model/source.hpp"
#include "model/track.hpp"
#include "server/artwork/artwork_store.hpp"
#include "server/catalogue/generation_cache.hpp"
#include "server/catalogue/pool.hpp"
#include "server/catalogue/track_file.hpp"
#include "server/catalogue/zones.hpp"

namespace quillet::catalogue {

template <class T>
using Result = std::expected<T, db::Error>;

// The catalogue's database file in the data folder.
inline constexpr std::string_view kCatalogueFileName = "library.db";

// The error of Library::open: one sentence for the start-up to stop with. When it was the
// catalogue file that could not be opened: which file, and why in words for the server's owner
// (catalogue::why_unopenable).
struct OpenError {
    std::string text;
    std::filesystem::path file = {};
    std::string reason = {};
    std::string sqlite_error = {};  // SQLite's own text
};

// Catalogue settings: key to JSON value, keys in ascending byte order. As read back, objects in
// values have their keys in byte order, each once, and a stored text that is not JSON is a string
// of that text as it is (which may not be UTF-8).
using Settings = std::map<std::string, json::Value>;

struct Counts {
    std::int64_t tracks = 0;  // available tracks of online sources
    std::int64_t albums = 0;  // distinct albums among them
};

// Groups of files with identical audio, the largest waste first.
struct DuplicateFiles {
    std::vector<model::DuplicateFileGroup> groups;  // at most 500
    std::int64_t total = 0;                         // groups before that cut
    std::int64_t wastedBytes = 0;                   // over all groups, the cut ones included
};

// A cached record as stored: its JSON text and when it was fetched (unix seconds).
struct StoredRecord {
    std::int64_t fetched_at = 0;
    std::string data;
};

struct ArtistIdentity {
    std::string name;
    std::optional<std::string> mb_artist_id;
};

struct CreditedName {
    std::string_view name;
    std::optional<std::string_view> mbid;
};

// The two kinds of undo backup of a rewritten music file, each in a table of its own.
enum class BackupKind { tag_edit, id3_repair };

// The catalogue facade: the database, the artwork folder and the shared state of scans and tag
// writes. One instance per server, shared by reference counting; every method is synchronous, may
// block, and may be called from any thread.
//
// Lock order, for callers holding more than one: tag-write lock, scan lock, a pool connection,
// then one of the small state mutexes (never two of those at once).
class Library {
    struct Passkey {};

  public:
    class ScanSession;

    // Creates the data folder, opens or creates "library.db" in it (one writer, four readers) and
    // creates the "artwork" folder beside it.
    static std::expected<std::shared_ptr<Library>, OpenError> open(
        const std::filesystem::path& data_folder);

    Library(Passkey, db::Pool pool, std::filesystem::path data_folder,
            std::filesystem::path artwork_folder);
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    db::Pool& pool() { return pool_; }
    // What the catalogue's replies show has changed when this has (see db::Pool::generation): a
    // reply computed after reading generation G stays right for as long as it is still G.
    std::uint64_t generation() const { return pool_.generation(); }
    // The generation while no writer of what the replies show is at work (see
    // db::Pool::settled_generation).
    std::optional<std::uint64_t> settled_generation() const { return pool_.settled_generation(); }
    const std::filesystem::path& data_folder() const { return data_folder_; }
    const std::filesystem::path& artwork_folder() const { return artwork_folder_; }
    // The artwork cache in that folder: one for the process, so that the pictures of scans and of
    // tag edits take their memory from one budget and a refused picture is remembered.
    const artwork::ArtworkStore& artwork_store() const { return artwork_store_; }

    // Scan and tag-write state.
    bool is_scanning() const { return scanning_.load(std::memory_order_relaxed); }
    std::uint64_t uptime_secs() const;
    std::optional<model::ScanProgress> scan_progress() const;
    void progress_to_read(std::int64_t n);
    void progress_add(std::int64_t n);
    std::vector<model::ScanSummary> last_scans() const;  // by source id
    // Takes the scan lock (waiting for a running scan) and starts reporting progress.
    ScanSession begin_scan(std::int64_t source_id, bool full);
    // Held for a whole tag edit, tag undo, ID3 repair or ID3 undo, with the rescans they start.
    // The thread holding it may take it again (its rescans do, see try_lock_tag_writes).
    std::unique_lock<std::recursive_mutex> lock_tag_writes() {
        return std::unique_lock(tag_write_mutex_);
    }
    // The tag-write lock if no other thread holds it, without waiting: so taken, it allows what
    // must not run beside a rewrite (removing a rewrite's temporary files) at a point where the
    // caller already holds the scan lock, which comes after it in the lock order.
    std::unique_lock<std::recursive_mutex> try_lock_tag_writes() {
        return std::unique_lock(tag_write_mutex_, std::try_to_lock);
    }

    // Backups: a compacted copy "library-{stamp}.db" in `folder`, keeping the newest `keep` files.
    // The error is a sentence ("backup: ..." when the copy cannot be made).
    std::expected<std::filesystem::path, std::string> backup(const std::filesystem::path& folder,
                                                             std::string_view stamp,
                                                             std::size_t keep);

    // Settings, server id and play history.
    Result<Settings> settings();
    Result<void> put_settings(const Settings& changes);  // a null value deletes its key
    Result<std::string> server_id();
    // The AcoustID application key, trimmed: QUILLET_ACOUSTID_KEY when it is set (blank: none),
    // else the setting "acoustidKey" when it is a string that is not blank. A failing read gives
    // none.
    std::optional<std::string> acoustid_key();
    Result<void> record_play(std::int64_t track_id, std::string_view zone_id, double completion);

    // Zones and players. A zone row or queue that cannot be read is reported apart and the
    // others load; a save is one transaction, replacing the queue rows only `with_queue`.
    Result<StoredZones> load_zones();
    Result<void> save_zone(const StoredZone& zone, bool with_queue);
    // Replaces only the stored queue of the zone (its row is left as it is).
    Result<void> save_zone_queue(const StoredZone& zone);
    Result<void> upsert_player(std::string_view id, std::string_view name, std::string_view kind);

    // Sources.
    Result<std::int64_t> add_source(const std::filesystem::path& folder);
    // Records whether a file can be created in the folder now; a changed flag counts as a change
    // of the catalogue (the sources show it).
    void probe_writable(std::int64_t source_id, const std::filesystem::path& folder);
    // Probes the source's folder again (a folder remounted since the last scan) and gives the new
    // flag; false when the source is unknown or its root cannot be read.
    bool probe_writable_again(std::int64_t source_id);
    std::map<std::int64_t, bool> writable_sources() const;
    Result<std::vector<model::Source>> sources();
    // An unknown id changes nothing and is no error.
    Result<void> set_source_online(std::int64_t source_id, bool online);

    // Counts, genres and facets.
    Result<Counts> counts();
    Result<std::vector<model::Genre>> genres();
    Result<model::Facets> facets();

    Result<model::SearchResult> search(std::string_view text, std::int64_t limit);

    // Tracks, albums and artists.
    Result<model::TrackPage> tracks(const model::ListQuery& query);
    Result<std::optional<model::Track>> track(std::int64_t id);
    Result<std::vector<model::Track>> tracks_by_ids(std::span<const std::int64_t> ids);
    Result<model::AlbumPage> albums(const model::ListQuery& query);
    Result<std::optional<model::AlbumDetail>> album(std::int64_t id);
    Result<std::vector<model::Album>> albums_by_ids(std::span<const std::int64_t> ids);
    Result<model::ArtistPage> artists(const model::ListQuery& query);
    Result<std::optional<model::ArtistDetail>> artist(std::int64_t id);

    Result<std::optional<TrackFile>> track_file(std::int64_t id);
    // The ids of the available tracks, ascending.
    Result<std::vector<std::int64_t>> available_track_ids();
    // Stores a FLAC file's re-read layout (size, mtime, audio offset, STREAMINFO body) in its
    // track row; the time may be kMarkedForReread (track_file.hpp). An unknown id changes nothing
    // and is no error.
    Result<void> update_track_layout(std::int64_t id, std::int64_t size, std::int64_t mtime,
                                     std::int64_t audio_offset,
                                     std::span<const std::uint8_t> stream_info);

    // Playlists. Any playlist takes tracks and new items; only manual ones are renamed or deleted.
    // Track ids without a track row are dropped from every write.
    Result<std::vector<model::Playlist>> playlists();  // favourites first, then by name
    Result<std::optional<model::PlaylistDetail>> playlist(std::int64_t id);
    Result<std::int64_t> create_playlist(std::string_view name,
                                         std::span<const std::int64_t> track_ids);
    // False when there is no such playlist. An absent name or list leaves that part unchanged.
    Result<bool> update_playlist(std::int64_t id, const std::optional<std::string>& name,
                                 const std::optional<std::vector<std::int64_t>>& track_ids);
    Result<bool> delete_playlist(std::int64_t id);  // true when a manual playlist went
    // Inserts at `position` held to 0..item count, or appends; false when there is no such
    // playlist.
    Result<bool> add_to_playlist(std::int64_t id, std::span<const std::int64_t> track_ids,
                                 std::optional<std::int64_t> position);

    // Favourites and smart lists. Without a favourites playlist both favourite calls fail.
    Result<std::int64_t> favorites_id();
    Result<void> set_favorite(std::int64_t track_id, bool on);  // on: moves it to the end
    Result<std::vector<model::Track>> smart_playlist(model::SmartPlaylist kind);

    // The librarian's reports.
    Result<model::LibraryHealth> library_health();
    // One page of albums with `issue` ("any", "year", "cover", "label", "genre", "damaged",
    // "incomplete", "unavailable"; anything else: all), matching `q` in title, album artist or
    // folder. The limit is held to 1..500, the offset to 0 and above.
    Result<model::AlbumReviewPage> review_albums(std::string_view issue, std::string_view q,
                                                 std::int64_t offset, std::int64_t limit);
    Result<model::DuplicateReport> duplicate_albums();
    Result<DuplicateFiles> duplicate_files();

    // Stored enrichment: an album's MusicBrainz release id, the cached credits and artist
    // background (JSON text of their records with the time they were fetched), and artists'
    // MusicBrainz ids. Unknown ids change nothing and are no error.
    Result<void> set_album_release_id(std::int64_t album_id, std::string_view release_id);
    Result<std::optional<std::string>> album_release_id(std::int64_t album_id);
    Result<std::optional<std::string>> album_credits_text(std::int64_t album_id);
    Result<void> store_album_credits(std::int64_t album_id, std::string_view release_id,
                                     std::int64_t fetched_at, std::string_view data);
    Result<std::optional<StoredRecord>> artist_about_row(std::int64_t artist_id,
                                                         std::string_view lang);
    Result<void> store_artist_about(std::int64_t artist_id, std::string_view lang,
                                    std::int64_t fetched_at, std::string_view data);
    Result<std::optional<ArtistIdentity>> artist_identity(std::int64_t artist_id);
    // Records the id only on an artist that has none yet, or that still has `replacing` (a
    // stored value that is no MusicBrainz id).
    Result<void> set_artist_mbid_if_unset(std::int64_t artist_id, std::string_view mbid,
                                          std::optional<std::string_view> replacing = {});
    // The catalogue artist of each credited name, by MusicBrainz id first, then by name without
    // regard to ASCII case; an artist found by name learns the MusicBrainz id when it has none.
    // Holds the writer for the whole pass; failures leave a name unlinked.
    std::vector<std::optional<std::int64_t>> link_artists(std::span<const CreditedName> names);

  private:
    void finish_scan(std::int64_t source_id);

    db::Pool pool_;
    // What every page of a list shares: the album list's ordered ids, the track list's total
    // and, once a second page of it was asked for, its ordered ids.
    GenerationCache<std::vector<std::int64_t>> album_listings_{32};
    GenerationCache<std::int64_t> track_totals_{64};
    GenerationCache<std::vector<std::int64_t>> track_orders_{8};
    std::filesystem::path data_folder_;
    std::filesystem::path artwork_folder_;
    artwork::ArtworkStore artwork_store_;
    std::chrono::steady_clock::time_point started_;

    std::mutex scan_mutex_;
    std::recursive_mutex tag_write_mutex_;
    std::atomic<bool> scanning_{false};

    mutable std::mutex writable_mutex_;
    std::map<std::int64_t, bool> writable_;
    mutable std::mutex progress_mutex_;
    std::optional<model::ScanProgress> progress_;
    mutable std::mutex last_scans_mutex_;
    std::map<std::int64_t, model::ScanSummary> last_scans_;
};

// The scan of one source, from Library::begin_scan to its end: holds the scan lock and the
// progress. Ending it clears the progress, probes the source's folder for writability and lets
// the next scan in.
class Library::ScanSession {
  public:
    ScanSession(Library& library, std::unique_lock<std::mutex> lock, std::int64_t source_id,
                bool full);
    ScanSession(ScanSession&& other) noexcept;
    ScanSession& operator=(ScanSession&&) = delete;
    ~ScanSession();

    // Records a successful scan as the source's last summary; a scan that fails never calls it.
    void finished(const model::ScanReport& report);
    // When the scan began, in seconds since 1970.
    std::int64_t started_at() const { return started_at_; }

  private:
    Library* library_;
    std::unique_lock<std::mutex> lock_;
    std::int64_t source_id_;
    bool full_;
    std::int64_t started_at_;  // seconds since 1970
};

}  // namespace quillet::catalogue
