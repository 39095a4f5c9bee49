#!/usr/bin/env python3
"""Times a first scan as a user and the app wait for it: quillet-server started on a fresh
catalogue over a music folder, from the process start until /api/admin/status shows no scan
running after one has finished.

  server_timing.py SERVER_BINARY MUSIC_FOLDER WORK_FOLDER [CPUS] [--albums] [--lists]

With CPUS (a taskset list such as "0,1"; empty: all) the server runs on those processors only;
the clients here run wherever the system puts them. Meanwhile /api/info is asked for every 20 ms
beside the status, as the app does while a scan runs, and with --albums the first page of the
album list too, and with --lists the first pages of the artist and track lists, the genres and
a search (their work during a first scan, which holds some indexes back, is timed with the
scan). Prints one line:
"server first_ms=... scan_ms=... status_max_ms=... info_max_ms=... albums_max_ms=..."
and with --lists "... artists_max_ms=... genres_max_ms=... search_max_ms=... tracks_max_ms=..."
(scan_ms: the scan's own durationMs; *_max_ms: the slowest answer of each while it ran, 0 when
not asked).
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import threading
import time
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    binary, music, work = sys.argv[1], sys.argv[2], sys.argv[3]
    cpus = sys.argv[4] if len(sys.argv) > 4 else ""
    with_albums = "--albums" in sys.argv[5:]
    with_lists = "--lists" in sys.argv[5:]
    data = os.path.join(work, "server-data")
    shutil.rmtree(data, ignore_errors=True)
    port = free_port()
    env = dict(os.environ, QUILLET_DATA_DIR=data, QUILLET_MUSIC_DIR=music,
               QUILLET_PORT=str(port), QUILLET_BIND="127.0.0.1", QUILLET_BONJOUR="0",
               SPDLOG_LEVEL="warn")
    command = (["taskset", "-c", cpus] if cpus else []) + [binary]
    lists = {"artists": "/api/artists?limit=50", "genres": "/api/genres",
             "search": "/api/search?q=love", "tracks": "/api/tracks?limit=50"}
    slowest = {"status": 0.0, "info": 0.0, "albums": 0.0} | {name: 0.0 for name in lists}
    lock = threading.Lock()
    finished = threading.Event()

    def get(path, name):
        started = time.monotonic()
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=60) as reply:
            body = reply.read()
        took = time.monotonic() - started
        with lock:
            slowest[name] = max(slowest[name], took)
        return body

    def poll(path, name):
        while not finished.is_set():
            try:
                get(path, name)
            except OSError:
                pass
            time.sleep(0.02)

    start = time.monotonic()
    server = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL)
    others = [threading.Thread(target=poll, args=("/api/info", "info"))]
    if with_albums:
        others.append(threading.Thread(target=poll, args=("/api/albums?limit=50", "albums")))
    if with_lists:
        others += [threading.Thread(target=poll, args=(path, name)) for name, path in lists.items()]
    for thread in others:
        thread.start()
    first_ms = scan_ms = None
    try:
        while time.monotonic() - start < 600:
            try:
                status = json.loads(get("/api/admin/status", "status"))
            except OSError:
                time.sleep(0.01)
                continue
            if status.get("scan") is None and status.get("lastScans"):
                first_ms = (time.monotonic() - start) * 1000
                scan_ms = status["lastScans"][0]["report"]["durationMs"]
                break
            time.sleep(0.02)
    finally:
        finished.set()
        for thread in others:
            thread.join()
        server.terminate()
        server.wait()
    if first_ms is None:
        sys.exit("the first scan did not end within 10 minutes")
    print(f"server first_ms={first_ms:.1f} scan_ms={scan_ms} "
          f"status_max_ms={slowest['status'] * 1000:.1f} info_max_ms={slowest['info'] * 1000:.1f} "
          f"albums_max_ms={slowest['albums'] * 1000:.1f}" +
          "".join(f" {name}_max_ms={slowest[name] * 1000:.1f}" for name in lists if with_lists))


if __name__ == "__main__":
    main()
