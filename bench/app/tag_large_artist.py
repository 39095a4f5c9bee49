#!/usr/bin/env python3
"""Turns a catalogue filled by bench/api/fill_catalogue.py into the library of a heavy user: one
artist with many albums, one genre with thousands, and a cover on every album.

  tag_large_artist.py LIBRARY_DB [ARTIST_ALBUMS] [GENRE_ALBUMS] [COVERS]

The server must be stopped. Albums 1..ARTIST_ALBUMS (default 410) get artist 1 as their album
artist (and their tracks' artist); the tracks of albums 1..GENRE_ALBUMS (default 3,333) get genre 1
as their only genre. COVERS (default 1,000) distinct test-pattern pictures are made with ffmpeg
and put into the server's artwork folder beside the catalogue, in the sizes the server serves;
album N gets cover N modulo COVERS, so the artist's albums all have pictures of their own.
"""

import hashlib
import os
import sqlite3
import subprocess
import sys
import tempfile

SIZES = [300, 600, 1200]


def make_covers(artwork, count):
    """Writes COUNT covers in every size under ARTWORK; returns their hashes in order."""
    os.makedirs(artwork, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for size in SIZES:
            subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                            f"testsrc2=size={size}x{size}:rate=1", "-frames:v", str(count),
                            "-q:v", "4", os.path.join(tmp, f"{size}-%05d.jpg")], check=True)
        hashes = []
        for n in range(1, count + 1):
            name = f"bench-cover-{n}".encode()
            digest = hashlib.blake2b(name, digest_size=16).hexdigest()
            for size in SIZES:
                os.replace(os.path.join(tmp, f"{size}-{n:05d}.jpg"),
                           os.path.join(artwork, f"{digest}_{size}.jpg"))
            hashes.append(digest)
        return hashes


def main():
    db_path = sys.argv[1]
    artist_albums = int(sys.argv[2]) if len(sys.argv) > 2 else 410
    genre_albums = int(sys.argv[3]) if len(sys.argv) > 3 else 3333
    covers = int(sys.argv[4]) if len(sys.argv) > 4 else 1000

    hashes = make_covers(os.path.join(os.path.dirname(os.path.abspath(db_path)), "artwork"),
                         covers)
    db = sqlite3.connect(db_path)
    with db:
        db.execute("UPDATE albums SET album_artist_id = 1 WHERE id <= ?", (artist_albums,))
        db.execute("UPDATE track_artists SET artist_id = 1 WHERE track_id IN "
                   "(SELECT id FROM tracks WHERE album_id <= ?)", (artist_albums,))
        db.execute("UPDATE tracks SET artist_display = (SELECT name FROM artists WHERE id = 1) "
                   "WHERE album_id <= ?", (artist_albums,))
        db.execute("UPDATE track_genres SET genre_id = 1 WHERE track_id IN "
                   "(SELECT id FROM tracks WHERE album_id <= ?)", (genre_albums,))
        db.executemany("INSERT OR IGNORE INTO artwork (hash, origin, width, height) "
                       "VALUES (?, 'folder', 1200, 1200)", [(h,) for h in hashes])
        (albums,) = db.execute("SELECT max(id) FROM albums").fetchone()
        db.executemany("UPDATE albums SET artwork_hash = ? WHERE id = ?",
                       [(hashes[(al - 1) % covers], al) for al in range(1, albums + 1)])
        # The server gives an album the cover most of its tracks carry.
        db.execute("UPDATE tracks SET artwork_hash = "
                   "(SELECT artwork_hash FROM albums WHERE albums.id = tracks.album_id)")
    db.execute("ANALYZE")
    db.close()
    print(f"artist 1: {artist_albums} albums; genre 1: {genre_albums} albums; "
          f"{covers} covers on {albums} albums")


if __name__ == "__main__":
    main()
