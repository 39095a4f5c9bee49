#!/usr/bin/env python3
"""The first scan of one-track libraries, each a FLAC file embedding one large picture: the
server's peak resident memory (VmHWM) and the time from its start until its log says the scan
finished, with the cover the scan made of the picture (or the reason it was refused).

    first_scan.py SERVER WORK_FOLDER [CASE...]

The pictures are made by server/artwork/uniform_picture.py: flat colours of the given size,
whose data is as small as their format allows.
"""

import os
import shutil
import sqlite3
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAKER = os.path.join(ROOT, "server", "artwork", "uniform_picture.py")

# name: arguments of uniform_picture.py after the format's width and height
CASES = {
    "grey PNG 22500x22500": ["png", "22500", "22500", "--colour", "grey"],
    "grey baseline JPEG 22500x22500": ["jpeg", "22500", "22500", "--components", "1"],
    "CMYK baseline JPEG 10000x10000": ["jpeg", "10000", "10000", "--components", "4"],
    "progressive 4:2:0 JPEG 9000x9000, 5000 scans":
        ["jpeg", "9000", "9000", "--sampling", "2x2", "--progressive", "--scans", "5000"],
}


def peak_memory(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def library(work, name, args):
    music = os.path.join(work, "music-" + "".join(c if c.isalnum() else "-" for c in name))
    flac = os.path.join(music, "album", "01.flac")
    if os.path.exists(flac):
        return music
    os.makedirs(os.path.dirname(flac), exist_ok=True)
    picture = os.path.join(work, "picture." + ("png" if args[0] == "png" else "jpg"))
    subprocess.run(["python3", MAKER, args[0], args[1], args[2], picture] + args[3:], check=True)
    wav = os.path.join(work, "tone.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "1", "sine",
                    "440"], check=True)
    subprocess.run(["flac", "-s", "-f", "-o", flac, wav], check=True)
    subprocess.run(["metaflac", "--set-tag=TITLE=one", "--set-tag=ALBUM=album",
                    "--set-tag=ARTIST=artist", f"--import-picture-from=3||||{picture}", flac],
                   check=True)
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
    row = db.execute("SELECT a.width, a.height FROM tracks t LEFT JOIN artwork a "
                     "ON a.hash = t.artwork_hash").fetchone()
    cover = f"{row[0]}x{row[1]}" if row and row[0] else "none"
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
        music = library(work, name, CASES[name])
        elapsed, peak, cover = first_scan(server, work, music)
        print(f"| {name} | {elapsed:.2f} s | {peak / 1e6:.0f} MB | {cover} |", flush=True)


if __name__ == "__main__":
    main()
