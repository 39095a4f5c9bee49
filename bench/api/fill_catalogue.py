#!/usr/bin/env python3
"""Fills a catalogue that quillet-server made with a synthetic library, straight in SQL.

  fill_catalogue.py LIBRARY_DB MUSIC_FOLDER [TRACKS]

The server must have created LIBRARY_DB with MUSIC_FOLDER as its only source and be stopped.
Writes TRACKS tracks (default 100,000) in albums of ten, 10 albums per artist, 40 genres, with
titles drawn from a small word list (so that a search for "love" finds a few thousand tracks),
and makes every track's file a hard link of one small FLAC file under MUSIC_FOLDER (of one of a few
copies of it: file systems limit the links of one file), with the size and modification time
stored in its row: the server's first scan then finds every file unchanged and reads none of them.
"""

import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile

WORDS = ["love", "night", "blue", "river", "song", "light", "dance", "heart", "rain", "fire",
         "dream", "road", "stone", "moon", "sky", "home", "gold", "winter", "ocean", "city",
         "shadow", "ghost", "dawn", "echo"]
GENRES = 40
LINKS_PER_FILE = 10_000
RATES = [44100, 48000, 88200, 96000, 192000]


def phrase(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words)).capitalize()


def make_flac(path):
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "tone.wav")
        subprocess.run(["sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth",
                        "0.2", "sine", "440"], check=True)
        subprocess.run(["flac", "-s", "-f", "-o", path, wav], check=True)


def main():
    db_path, music = sys.argv[1], os.path.abspath(sys.argv[2])
    tracks = int(sys.argv[3]) if len(sys.argv) > 3 else 100_000
    albums = max(1, tracks // 10)
    artists = max(1, albums // 10)
    rng = random.Random(42)

    os.makedirs(music, exist_ok=True)
    templates = [os.path.join(music, f".template-{i}.flac")
                 for i in range((tracks + LINKS_PER_FILE - 1) // LINKS_PER_FILE)]
    make_flac(templates[0])
    for copy in templates[1:]:
        shutil.copy2(templates[0], copy)
    stat = os.stat(templates[0])

    db = sqlite3.connect(db_path)
    db.execute("PRAGMA foreign_keys = ON")
    (source,) = db.execute("SELECT id FROM sources WHERE root = ?", (music,)).fetchone()
    with db:
        db.executemany("INSERT INTO genres (id, name) VALUES (?, ?)",
                       [(g, f"Genre {g}") for g in range(1, GENRES + 1)])
        db.executemany("INSERT INTO artists (id, name, sort_name) VALUES (?, ?, ?)",
                       [(a, f"{phrase(rng, 2)} {a}", None) for a in range(1, artists + 1)])
        album_rows, track_rows, artist_links, genre_links, fts_rows = [], [], [], [], []
        track = 0
        for al in range(1, albums + 1):
            artist = (al - 1) % artists + 1
            title = phrase(rng, 3)
            album_rows.append((al, f"album-{al}", title, artist, 1960 + al % 60,
                               f"Label {al % 200}", 1_600_000_000 + al))
            rate = rng.choice(RATES)
            bits = 16 if rate == 44100 else 24
            genre = rng.randrange(GENRES) + 1
            folder = f"Genre {genre}/Artist {artist}/Album {al}"
            os.makedirs(os.path.join(music, folder), exist_ok=True)
            for n in range(1, 11):
                track += 1
                if track > tracks:
                    break
                name = f"{n:02d}.flac"
                rel = f"{folder}/{name}"
                os.link(templates[(track - 1) // LINKS_PER_FILE], os.path.join(music, rel))
                track_title = phrase(rng, 2 + rng.randrange(3))
                artist_name = f"Artist {artist}"
                track_rows.append((track, source, rel, folder, name, stat.st_size,
                                   int(stat.st_mtime), track_title, artist_name, n, rate, bits,
                                   f"{track:032x}", al, 1_600_000_000 + track))
                artist_links.append((track, artist, "artist", 0))
                genre_links.append((track, genre))
                fts_rows.append((track, track_title, artist_name, title))
        db.executemany("INSERT INTO albums (id, group_key, title, album_artist_id, year, label, "
                       "added_at) VALUES (?, ?, ?, ?, ?, ?, ?)", album_rows)
        db.executemany(
            "INSERT INTO tracks (id, source_id, rel_path, folder, file_name, size, mtime, title, "
            "artist_display, track_no, disc_no, duration_ms, sample_rate, bits, channels, "
            "total_samples, flac_md5, stream_info, audio_offset, album_id, available, added_at, "
            "format) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 240000, ?, ?, 2, 10000000, ?, "
            "zeroblob(34), 8192, ?, 1, ?, 'flac')", track_rows)
        db.executemany("INSERT INTO track_artists VALUES (?, ?, ?, ?)", artist_links)
        db.executemany("INSERT INTO track_genres VALUES (?, ?)", genre_links)
        db.executemany("INSERT INTO tracks_fts (rowid, title, artist, album, composer) "
                       "VALUES (?, ?, ?, ?, NULL)", fts_rows)
    db.execute("ANALYZE")
    db.close()
    for template in templates:
        os.remove(template)
    print(f"{len(track_rows)} tracks, {albums} albums, {artists} artists")


if __name__ == "__main__":
    main()
