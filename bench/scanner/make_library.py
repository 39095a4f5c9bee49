#!/usr/bin/env python3
"""Makes a synthetic music library of tagged FLAC files for the scanner benchmark.

  make_library.py OUT_FOLDER [TRACKS [COVER_EVERY]]

Artists hold ten albums of ten tracks each (TRACKS / 100 artists, default 20,000 tracks). Every
file is a copy of one of a few short FLAC files encoded once with sox and flac, then tagged with
metaflac, so making 20,000 files takes a few minutes. One album in COVER_EVERY (default 20) has a
cover of its own, 500 by 500 pixels: every other one of them embeds it in every track, the others
have it as cover.jpg. One album in fifty is a compilation without an album artist, and one in a
hundred carries no tags at all (titles and numbers come from the file names).
"""

import concurrent.futures
import os
import shutil
import subprocess
import sys

TONES = 8
GENRES = ["Rock", "Jazz", "Classical", "Electronic", "Folk", "Pop", "Blues", "Soul", "Ambient",
          "Metal", "Hip-Hop", "Reggae"]
LABELS = ["Northern Records", "Blue Room", "Harbour Sound", "Quiet Hours", "Tin Roof"]


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def make_templates(folder):
    """A few short FLAC files of different audio (so of different STREAMINFO MD5)."""
    templates = []
    for i in range(TONES):
        wav = os.path.join(folder, f"tone-{i}.wav")
        flac = os.path.join(folder, f"tone-{i}.flac")
        run("sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth",
            str(1.0 + 0.1 * i), "sine", str(220 + 55 * i), "sine", str(330 + 40 * i), "vol", "0.4")
        run("flac", "-s", "-f", "--padding=4096", "-o", flac, wav)
        os.remove(wav)
        templates.append(flac)
    return templates


def make_covers(folder, count):
    """`count` distinct 500x500 JPEG pictures in one ffmpeg run (a test pattern with a counter)."""
    os.makedirs(folder, exist_ok=True)
    if count == 0:
        return []
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=500x500:rate=25",
        "-frames:v", str(count), "-q:v", "4", os.path.join(folder, "cover-%05d.jpg"))
    return [os.path.join(folder, f"cover-{n:05d}.jpg") for n in range(1, count + 1)]


def album_jobs(out, artists, cover_every):
    """One job per album: (folder, album number, kind, tracks as (file name, tags))."""
    jobs = []
    album = 0
    for a in range(artists):
        artist = f"Artist {a:04d}"
        for b in range(10):
            year = 1960 + (a * 7 + b) % 60
            title = f"Album {b:02d} of {artist}"
            covered = cover_every > 0 and album % cover_every == 0
            kind = ("embedded" if covered and album % (2 * cover_every) == 0 else
                    "folder" if covered else
                    "untagged" if album % 100 == 7 else
                    "compilation" if album % 50 == 3 else "plain")
            folder = os.path.join(out, artist, f"{title} ({year})")
            tracks = []
            for t in range(1, 11):
                name = f"{t:02d} - Song {t} of {title}.flac"
                if kind == "untagged":
                    tracks.append((name, []))
                    continue
                performer = f"Guest {(a * 10 + t) % 997:04d}" if kind == "compilation" else artist
                tags = [("TITLE", f"Song {t} of {title}"), ("ARTIST", performer),
                        ("ALBUM", title), ("TRACKNUMBER", str(t)), ("DISCNUMBER", "1"),
                        ("DATE", str(year)), ("GENRE", GENRES[(a + b) % len(GENRES)]),
                        ("LABEL", LABELS[a % len(LABELS)]),
                        ("REPLAYGAIN_TRACK_GAIN", f"-{(t % 9) + 1}.{t % 10}0 dB"),
                        ("MUSICBRAINZ_TRACKID", f"{a:08x}-{b:04x}-{t:04x}-0000-000000000000")]
                if kind != "compilation":
                    tags.append(("ALBUMARTIST", artist))
                if t % 3 == 0:
                    tags.append(("COMPOSER", f"Composer {a % 50:02d}"))
                tracks.append((name, tags))
            jobs.append((folder, album, kind, tracks))
            album += 1
    return jobs


def write_album(job, templates, picture):
    folder, album, kind, tracks = job
    os.makedirs(folder, exist_ok=True)
    if kind == "folder" and picture:
        shutil.copyfile(picture, os.path.join(folder, "cover.jpg"))
    for t, (name, tags) in enumerate(tracks):
        path = os.path.join(folder, name)
        shutil.copyfile(templates[(album + t) % len(templates)], path)
        options = ["--remove-all-tags"] + [f"--set-tag={k}={v}" for k, v in tags]
        if kind == "embedded" and picture:
            options.append(f"--import-picture-from=3||||{picture}")
        if tags or kind == "embedded":
            run("metaflac", *options, path)


def main():
    if len(sys.argv) not in (2, 3, 4):
        sys.exit(__doc__)
    out = sys.argv[1]
    tracks = int(sys.argv[2]) if len(sys.argv) >= 3 else 20000
    cover_every = int(sys.argv[3]) if len(sys.argv) == 4 else 20
    artists = max(1, tracks // 100)
    work = out + ".work"
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    templates = make_templates(work)
    jobs = album_jobs(out, artists, cover_every)
    # Each album that shows a cover gets its own picture.
    pictured = [job for job in jobs if job[2] in ("embedded", "folder")]
    covers = make_covers(os.path.join(work, "covers"), len(pictured))
    picture_of = {job[1]: cover for job, cover in zip(pictured, covers)}
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for _ in pool.map(lambda job: write_album(job, templates, picture_of.get(job[1])), jobs):
            pass
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
