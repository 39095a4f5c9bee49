#!/usr/bin/env python3
"""The first scan of small libraries whose FLAC files each embed one large picture: the server's
peak resident memory (VmHWM) and the time from its start until its log says the scan finished,
with the cover the scan made of the picture (or the reason it was refused).

    first_scan.py SERVER WORK_FOLDER [CASE...]

The pictures are made by server/artwork/uniform_picture.py: flat colours of the given size,
whose data is as small as their format allows, or padded to a given file size (a different
picture for each album).
"""

import os
import shutil
import sqlite3
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAKER = os.path.join(ROOT, "server", "artwork", "uniform_picture.py")

# name: (arguments of uniform_picture.py, albums of one track each)
CASES = {
    "grey PNG 22500x22500": (["png", "22500", "22500", "--colour", "grey"], 1),
    "grey baseline JPEG 22500x22500": (["jpeg", "22500", "22500", "--components", "1"], 1),
    "CMYK baseline JPEG 10000x10000": (["jpeg", "10000", "10000", "--components", "4"], 1),
    "progressive 4:2:0 JPEG 9000x9000, 5000 scans":
        (["jpeg", "9000", "9000", "--sampling", "2x2", "--progressive", "--scans", "5000"], 1),
    # Every reader holds its file's picture while it waits for its turn to decode one.
    "40 albums, 15.5 MB JPEG 6000x6000 each":
        (["jpeg", "6000", "6000", "--pad-bytes", "15500000"], 40),
    # Their whole-picture coefficients are libjpeg's, a few megabytes under the heap's 32 MiB.
    "40 albums, 15.5 MB progressive 4:2:0 JPEG 3300x3300 each":
        (["jpeg", "3300", "3300", "--sampling", "2x2", "--progressive", "--pad-bytes",
          "15500000"], 40),
}


def peak_memory(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def library(work, name, args, albums):
    music = os.path.join(work, "music-" + "".join(c if c.isalnum() else "-" for c in name))
    done = os.path.join(music, ".made")
    if os.path.exists(done):
        return music
    wav = os.path.join(work, "tone.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "1", "sine",
                    "440"], check=True)
    picture = os.path.join(work, "picture." + ("png" if args[0] == "png" else "jpg"))
    for album in range(albums):
        flac = os.path.join(music, f"album{album:02}", "01.flac")
        os.makedirs(os.path.dirname(flac), exist_ok=True)
        seed = ["--pad-seed", str(album)] if "--pad-bytes" in args else []
        subprocess.run(["python3", MAKER, args[0], args[1], args[2], picture] + args[3:] + seed,
                       check=True)
        subprocess.run(["flac", "-s", "-f", "-o", flac, wav], check=True)
        subprocess.run(["metaflac", "--set-tag=TITLE=one", f"--set-tag=ALBUM=album {album}",
                        "--set-tag=ARTIST=artist", f"--import-picture-from=3||||{picture}", flac],
                       check=True)
    open(done, "w").close()
    return music


def first_scan(server, work, music):
    data = os.path.join(work, "data")
    shutil.rmtree(data, ignore_errors=True)
    log_path = os.path.join(work, "server.log")
    env = dict(os.environ, QUILLET_DATA_DIR=data, QUILLET_MUSIC_DIR=music, QUILLET_PORT="0",
               QUILLET_BONJOUR="0", QUILLET_UPNP="0", SPDLOG_LEVEL="info")
    with open(log_path, "w") as log:
        start = time.monotonic()
        process = subprocess.Popen([server], env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            while True:
                with open(log_path) as text:
                    if "scan finished" in text.read():
                        break
                if process.poll() is not None:
                    raise SystemExit("quillet-server ended:\n" + open(log_path).read())
                time.sleep(0.01)
            elapsed = time.monotonic() - start
            peak = peak_memory(process.pid)
        finally:
            process.terminate()
            process.wait()
    db = sqlite3.connect(os.path.join(data, "library.db"))
    rows = db.execute("SELECT a.width, a.height, count(*) FROM tracks t LEFT JOIN artwork a "
                      "ON a.hash = t.artwork_hash GROUP BY 1, 2").fetchall()
    cover = ", ".join((f"{w}x{h}" if w else "none") + (f" ({n} tracks)" if n > 1 else "")
                      for w, h, n in rows) or "none"
    refused = [line.split("reason=", 1)[1].strip() for line in open(log_path)
               if "picture refused" in line and "reason=" in line]
    return elapsed, peak, cover + (f" ({refused[0]})" if refused else "")


def main():
    server, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    names = sys.argv[3:] or list(CASES)
    os.makedirs(work, exist_ok=True)
    print(f"| picture | first scan | peak memory (VmHWM) | cover |")
    print(f"|---|---|---|---|")
    for name in names:
        args, albums = CASES[name]
        music = library(work, name, args, albums)
        elapsed, peak, cover = first_scan(server, work, music)
        print(f"| {name} | {elapsed:.2f} s | {peak / 1e6:.0f} MB | {cover} |", flush=True)


if __name__ == "__main__":
    main()
