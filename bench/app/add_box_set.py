#!/usr/bin/env python3
"""Adds long track lists to a catalogue filled by bench/api/fill_catalogue.py: one album becomes a
box set of many tracks on several discs, and one artist appears on many tracks of other artists'
albums.

  add_box_set.py LIBRARY_DB MUSIC_FOLDER [ALBUM] [TRACKS] [ARTIST] [APPEARANCES]

The server must be stopped. Album ALBUM (default 10,000) gets tracks up to TRACKS (default 300),
a hundred to a disc, every seventh sung by a guest (a second line in the album's list); their files
are hard links of the album's first file, so the server's first scan finds them unchanged. ARTIST
(default 2) is credited on the first track of APPEARANCES (default 1,200) albums of other artists,
from album 411 on (after those that tag_large_artist.py gives artist 1).
"""

import os
import sqlite3
import sys


def main():
    db_path, music = sys.argv[1], os.path.abspath(sys.argv[2])
    album = int(sys.argv[3]) if len(sys.argv) > 3 else 10_000
    tracks = int(sys.argv[4]) if len(sys.argv) > 4 else 300
    artist = int(sys.argv[5]) if len(sys.argv) > 5 else 2
    appearances = int(sys.argv[6]) if len(sys.argv) > 6 else 1_200

    db = sqlite3.connect(db_path)
    with db:
        first = db.execute(
            "SELECT id, source_id, folder, size, mtime, sample_rate, bits, added_at "
            "FROM tracks WHERE album_id = ? ORDER BY disc_no, track_no LIMIT 1",
            (album,)).fetchone()
        (source, folder, size, mtime, rate, bits, added) = first[1:]
        (held,) = db.execute("SELECT count(*) FROM tracks WHERE album_id = ?",
                             (album,)).fetchone()
        (album_title,) = db.execute("SELECT title FROM albums WHERE id = ?", (album,)).fetchone()
        (album_artist, singer) = db.execute(
            "SELECT al.album_artist_id, aa.name FROM albums al JOIN artists aa "
            "ON aa.id = al.album_artist_id WHERE al.id = ?", (album,)).fetchone()
        (genre,) = db.execute("SELECT genre_id FROM track_genres WHERE track_id = ?",
                              (first[0],)).fetchone()
        (last_id,) = db.execute("SELECT max(id) FROM tracks").fetchone()
        template = os.path.join(music, folder, f"{1:02d}.flac")

        rows, artist_links, genre_links, fts_rows = [], [], [], []
        for n in range(held + 1, tracks + 1):
            track_id = last_id + n - held
            name = f"{n:03d}.flac"
            path = os.path.join(music, folder, name)
            if not os.path.exists(path):
                os.link(template, path)
            title = f"Part {n}"
            shown = f"{singer} & Guest {n % 13}" if n % 7 == 0 else singer
            rows.append((track_id, source, f"{folder}/{name}", folder, name, size, mtime, title,
                         shown, (n - 1) % 100 + 1, (n - 1) // 100 + 1, rate, bits,
                         f"{track_id:032x}", album, added + n))
            artist_links.append((track_id, album_artist, "artist", 0))
            genre_links.append((track_id, genre))
            fts_rows.append((track_id, title, shown, album_title))
        db.executemany(
            "INSERT INTO tracks (id, source_id, rel_path, folder, file_name, size, mtime, title, "
            "artist_display, track_no, disc_no, duration_ms, sample_rate, bits, channels, "
            "total_samples, flac_md5, stream_info, audio_offset, album_id, available, added_at, "
            "format) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 240000, ?, ?, 2, 10000000, ?, "
            "zeroblob(34), 8192, ?, 1, ?, 'flac')", rows)
        db.executemany("INSERT INTO track_artists VALUES (?, ?, ?, ?)", artist_links)
        # Sung by the album's artist, the album's first tracks have no second line either.
        db.execute("UPDATE tracks SET artist_display = ? WHERE album_id = ? AND id <= ?",
                   (singer, album, last_id))
        db.execute("UPDATE tracks_fts SET artist = ? WHERE rowid IN "
                   "(SELECT id FROM tracks WHERE album_id = ? AND id <= ?)",
                   (singer, album, last_id))
        db.executemany("INSERT INTO track_genres VALUES (?, ?)", genre_links)
        db.executemany("INSERT INTO tracks_fts (rowid, title, artist, album, composer) "
                       "VALUES (?, ?, ?, ?, NULL)", fts_rows)
        guests = db.execute(
            "SELECT min(t.id) FROM tracks t JOIN albums al ON al.id = t.album_id "
            "WHERE al.id > 410 AND al.album_artist_id <> ? GROUP BY al.id ORDER BY al.id "
            "LIMIT ?", (artist, appearances)).fetchall()
        db.executemany("INSERT OR IGNORE INTO track_artists VALUES (?, ?, 'artist', 1)",
                       [(track_id, artist) for (track_id,) in guests])
    db.execute("ANALYZE")
    db.close()
    print(f"album {album}: {tracks} tracks; artist {artist} appears on {len(guests)} tracks")


if __name__ == "__main__":
    main()
