/*
 * Holds the database schema as SQL texts, listed in kMigrations in the order in which they build
 * on one another. The first text creates the base tables, and later ones add tables or columns to
 * what is already there, so their order cannot change: the backup tables must exist before the
 * texts that alter them. Nothing here runs the SQL; this code only supplies the texts.
 */
#include "server/catalogue/migrations.hpp"

namespace quillet::catalogue::db {

namespace {

// NOCASE folds ASCII only: Alpha and alpha are one artist, Éta and éta are two. Deleting a track
// takes its artist and genre links along, but playlist_items and play_history refer to tracks
// without a cascade, so with foreign keys enforced their rows block the delete. No trigger fills
// tracks_fts: whoever writes tracks must update it too, with the track id as rowid, since search
// matches on that. The Favorites playlist is created here, so a new database already has it.
constexpr std::string_view kBaseTables = R"sql(
CREATE TABLE sources (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    root TEXT NOT NULL UNIQUE,
    online INTEGER NOT NULL DEFAULT 1,
    last_scan_at INTEGER
);

CREATE TABLE artists (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    sort_name TEXT,
    mb_artist_id TEXT
);

CREATE TABLE albums (
    id INTEGER PRIMARY KEY,
    group_key TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL,
    album_artist_id INTEGER REFERENCES artists(id),
    year INTEGER,
    label TEXT,
    mb_album_id TEXT,
    artwork_hash TEXT,
    added_at INTEGER NOT NULL
);

CREATE TABLE tracks (
    id INTEGER PRIMARY KEY,
    source_id INTEGER NOT NULL REFERENCES sources(id),
    rel_path TEXT NOT NULL,
    folder TEXT NOT NULL,
    file_name TEXT NOT NULL,
    size INTEGER NOT NULL,
    mtime INTEGER NOT NULL,
    title TEXT NOT NULL,
    artist_display TEXT NOT NULL DEFAULT '',
    composer TEXT,
    track_no INTEGER,
    disc_no INTEGER,
    year INTEGER,
    duration_ms INTEGER NOT NULL,
    sample_rate INTEGER NOT NULL,
    bits INTEGER NOT NULL,
    channels INTEGER NOT NULL,
    total_samples INTEGER NOT NULL,
    flac_md5 TEXT NOT NULL,
    stream_info BLOB NOT NULL,
    audio_offset INTEGER NOT NULL,
    rg_track_gain REAL,
    rg_track_peak REAL,
    rg_album_gain REAL,
    rg_album_peak REAL,
    mb_track_id TEXT,
    album_id INTEGER REFERENCES albums(id),
    artwork_hash TEXT,
    available INTEGER NOT NULL DEFAULT 1,
    tags_incomplete INTEGER NOT NULL DEFAULT 0,
    metadata_damaged INTEGER NOT NULL DEFAULT 0,
    added_at INTEGER NOT NULL,
    UNIQUE (source_id, rel_path)
);
CREATE INDEX tracks_album ON tracks (album_id, disc_no, track_no);
CREATE INDEX tracks_md5 ON tracks (flac_md5);
CREATE INDEX tracks_added ON tracks (added_at);

CREATE TABLE track_artists (
    track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
    artist_id INTEGER NOT NULL REFERENCES artists(id),
    role TEXT NOT NULL,
    position INTEGER NOT NULL,
    PRIMARY KEY (track_id, artist_id, role)
);
CREATE INDEX track_artists_artist ON track_artists (artist_id, role);

CREATE TABLE genres (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE
);

CREATE TABLE track_genres (
    track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
    genre_id INTEGER NOT NULL REFERENCES genres(id),
    PRIMARY KEY (track_id, genre_id)
);
CREATE INDEX track_genres_genre ON track_genres (genre_id);

CREATE TABLE artwork (
    hash TEXT PRIMARY KEY,
    origin TEXT NOT NULL,
    width INTEGER NOT NULL,
    height INTEGER NOT NULL
);

CREATE TABLE playlists (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    kind TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);

CREATE TABLE playlist_items (
    playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    track_id INTEGER NOT NULL REFERENCES tracks(id),
    PRIMARY KEY (playlist_id, position)
);
CREATE INDEX playlist_items_track ON playlist_items (track_id);

CREATE TABLE play_history (
    id INTEGER PRIMARY KEY,
    track_id INTEGER NOT NULL REFERENCES tracks(id),
    zone_id TEXT NOT NULL,
    played_at INTEGER NOT NULL,
    completion REAL NOT NULL
);
CREATE INDEX play_history_track ON play_history (track_id);
CREATE INDEX play_history_time ON play_history (played_at);

CREATE TABLE players (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    kind TEXT NOT NULL,
    last_seen INTEGER NOT NULL
);

CREATE TABLE zones (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    player_id TEXT NOT NULL,
    current_index INTEGER,
    position_ms INTEGER NOT NULL DEFAULT 0,
    shuffle INTEGER NOT NULL DEFAULT 0,
    repeat TEXT NOT NULL DEFAULT 'off',
    volume REAL
);

-- No foreign keys: a queue may name tracks or zones that are gone.
CREATE TABLE queue_items (
    zone_id TEXT NOT NULL,
    position INTEGER NOT NULL,
    track_id INTEGER NOT NULL,
    original_position INTEGER,
    PRIMARY KEY (zone_id, position)
);

CREATE TABLE settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

CREATE VIRTUAL TABLE tracks_fts USING fts5(title, artist, album, composer, tokenize = 'trigram');

INSERT INTO playlists (name, kind, created_at, updated_at)
    VALUES ('Favorites', 'favorites', unixepoch(), unixepoch());
)sql";

// A track may have several backups, since track_id is not unique; the index on track and id finds
// the latest quickly. The rows go when their track is deleted.
constexpr std::string_view kTagBackups = R"sql(
CREATE TABLE tag_backups (
    id INTEGER PRIMARY KEY,
    track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    rel_path TEXT NOT NULL,
    vorbis_block BLOB NOT NULL
);
CREATE INDEX tag_backups_track ON tag_backups (track_id, id);
)sql";

// There is no default, so rows written before this column existed hold null, which readers must
// tell apart from an empty blob.
constexpr std::string_view kTagBackupPictures = "ALTER TABLE tag_backups ADD COLUMN pictures BLOB;";

// Nullable for the same reason: older backups have no recorded hash, and code that compares hashes
// has to allow for null.
constexpr std::string_view kTagBackupHash = "ALTER TABLE tag_backups ADD COLUMN written_hash TEXT;";

// Built like tag_backups, but the hash is there from the start and can therefore be NOT NULL.
constexpr std::string_view kId3Backups = R"sql(
CREATE TABLE id3_backups (
    id INTEGER PRIMARY KEY,
    track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    rel_path TEXT NOT NULL,
    id3 BLOB NOT NULL,
    written_hash TEXT NOT NULL
);
CREATE INDEX id3_backups_track ON id3_backups (track_id, id);
)sql";

// SQLite accepts a NOT NULL column on an existing table only with a default that is not null; the
// tracks already stored become flac through it.
constexpr std::string_view kTrackFormat =
    "ALTER TABLE tracks ADD COLUMN format TEXT NOT NULL DEFAULT 'flac';";

// One row per album for credits, and one per artist and language for the about text, so a newer
// fetch has to replace the row and not add one. Both go with the album or artist they belong to.
constexpr std::string_view kEnrichmentCaches = R"sql(
CREATE TABLE album_credits (
    album_id INTEGER PRIMARY KEY REFERENCES albums(id) ON DELETE CASCADE,
    release_id TEXT NOT NULL,
    fetched_at INTEGER NOT NULL,
    data TEXT NOT NULL
);

CREATE TABLE artist_about (
    artist_id INTEGER NOT NULL REFERENCES artists(id) ON DELETE CASCADE,
    lang TEXT NOT NULL,
    fetched_at INTEGER NOT NULL,
    data TEXT NOT NULL,
    PRIMARY KEY (artist_id, lang)
);
)sql";

// The file times that the source's last scan may have read while they were current: a file with
// such a time may have been rewritten in the same second after it was read, at the same size, so
// the next scan reads it again. And tracks whose cover waits for a library that was not installed
// when they were read.
constexpr std::string_view kUnsettledTimesAndWaitingCovers = R"sql(
ALTER TABLE sources ADD COLUMN unsettled_from INTEGER;
ALTER TABLE sources ADD COLUMN unsettled_to INTEGER;
ALTER TABLE tracks ADD COLUMN cover_waiting INTEGER NOT NULL DEFAULT 0;
)sql";

// Set on a backup row, durably, before an undo puts the row back into its file. A row whose file
// holds what the row would put back, no longer what its rewrite wrote, is spent either way: with
// the mark, an undo took it back; without, its rewrite never reached the file.
constexpr std::string_view kUndoBegun = R"sql(
ALTER TABLE tag_backups ADD COLUMN undo_begun INTEGER NOT NULL DEFAULT 0;
ALTER TABLE id3_backups ADD COLUMN undo_begun INTEGER NOT NULL DEFAULT 0;
)sql";

}  // namespace

// New texts belong at the end, because an insertion would shift the position of all that follow.
// The size must grow with the list: too many entries fail to compile, but too few leave empty
// views at the end without a warning.
const std::array<std::string_view, 9> kMigrations = {
    kBaseTables, kTagBackups,  kTagBackupPictures, kTagBackupHash,
    kId3Backups, kTrackFormat, kEnrichmentCaches,  kUnsettledTimesAndWaitingCovers,
    kUndoBegun,
};

}  // namespace quillet::catalogue::db
