#!/usr/bin/env python3
"""Times Debian's mpd building and then updating its database over a music folder.

  mpd_timing.py MUSIC_FOLDER WORK_FOLDER [RUNS]

For each run: a fresh config and database in WORK_FOLDER, mpd listening on a loopback port with a
null audio output; mpd starts while its music folder is empty (so its start-up creates an empty
database), then the library is moved in (a rename: the page cache stays warm) and an "update" is
timed until mpd reports no update running, followed by a second, unchanged "update". The library
is moved back at the end. Prints one line per run:
"mpd first_ms=... update_ms=... first_cpu_ms=... update_cpu_ms=... songs=...".

mpd runs its database update on a thread of idle scheduling priority, so on a busy machine its
wall times grow with everyone else's work. The processor time mpd spent on each update (all its
threads, from /proc) is printed beside them: it is about what the update takes on an idle machine.
"""

import os
import shutil
import socket
import subprocess
import sys
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Client:
    def __init__(self, port):
        deadline = time.monotonic() + 30
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.01)
        self.file = self.sock.makefile("rb")
        greeting = self.file.readline()
        if not greeting.startswith(b"OK MPD"):
            raise RuntimeError(f"unexpected greeting {greeting!r}")

    def command(self, line):
        self.sock.sendall(line.encode() + b"\n")
        reply = {}
        while True:
            answer = self.file.readline().decode()
            if answer == "OK\n":
                return reply
            if answer.startswith("ACK") or not answer:
                raise RuntimeError(f"{line}: {answer!r}")
            key, _, value = answer.rstrip("\n").partition(": ")
            reply[key] = value

    def timed_update(self, pid):
        cpu = cpu_ms(pid)
        started = time.perf_counter()
        self.command("update")
        while "updating_db" in self.command("status"):
            time.sleep(0.001)
        return (time.perf_counter() - started) * 1000, cpu_ms(pid) - cpu


def cpu_ms(pid):
    """User and system time of the process so far, in milliseconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def one_run(music, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    aside = music.rstrip("/") + ".mpd-aside"
    os.rename(music, aside)
    os.makedirs(music)
    port = free_port()
    config = os.path.join(work, "mpd.conf")
    with open(config, "w") as f:
        f.write(f'''music_directory "{music}"
db_file "{work}/database"
log_file "{work}/log"
bind_to_address "127.0.0.1"
port "{port}"
auto_update "no"
zeroconf_enabled "no"
audio_output {{
    type "null"
    name "null"
    mixer_type "none"
}}
''')
    daemon = subprocess.Popen(["mpd", "--no-daemon", config], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        client = Client(port)
        while "updating_db" in client.command("status"):
            time.sleep(0.01)
        os.rmdir(music)
        os.rename(aside, music)
        first = client.timed_update(daemon.pid)
        songs = client.command("stats").get("songs")
        update = client.timed_update(daemon.pid)
        return first, update, songs
    finally:
        daemon.terminate()
        daemon.wait()
        if os.path.isdir(aside):
            if os.path.isdir(music):
                os.rmdir(music)
            os.rename(aside, music)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    music, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 3
    for _ in range(runs):
        first, update, songs = one_run(music, work)
        print(f"mpd first_ms={first[0]:.1f} update_ms={update[0]:.1f} first_cpu_ms={first[1]:.0f} "
              f"update_cpu_ms={update[1]:.0f} songs={songs}", flush=True)


if __name__ == "__main__":
    main()
