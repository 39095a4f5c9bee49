# Sourced by the benchmark scripts that run quillet-server.

# `free_ports N` prints N loopback ports that nothing listens on now, on one line.
free_ports() {
  python3 -c '
import socket, sys
s = [socket.socket() for _ in range(int(sys.argv[1]))]
for each in s: each.bind(("127.0.0.1", 0))
print(*(each.getsockname()[1] for each in s))' "$1"
}

# `build_release_server BUILD_DIR` builds quillet-server for speed and sets `server_bin`.
build_release_server() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$1" -j4 --target quillet-server >/dev/null
  server_bin="$1/bin/quillet-server/quillet-server"
}

# `start_server` runs $server_bin in the background on the catalogue folder $data and the music
# folder $music at $port, logging to $work/server.log, and sets `server_pid`; `stop_server` stops
# it and waits; `wait_for_info` waits until it answers at $base.
start_server() {
  QUILLET_DATA_DIR="$data" QUILLET_MUSIC_DIR="$music" QUILLET_PORT="$port" QUILLET_BONJOUR=0 \
    QUILLET_UPNP=0 SPDLOG_LEVEL=warn "$server_bin" >>"$work/server.log" 2>&1 &
  server_pid=$!
}
stop_server() {
  kill "$server_pid"
  wait "$server_pid" || true
  server_pid=""
}
# `stop_server_at_exit` stops the server that $server_pid names, if any, when the script ends.
stop_server_at_exit() {
  server_pid=""
  trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null; true' EXIT
}
wait_for_info() {
  until curl -sf -o /dev/null "$base/api/info"; do
    kill -0 "$server_pid" 2>/dev/null || { echo "quillet-server ended:" >&2; tail "$work/server.log" >&2; exit 1; }
    sleep 0.002
  done
}

# `use_work_folder` makes $work absolute and sets the catalogue folder `data` and the music folder
# `music` of $tracks tracks in it, and `base`, the server's address at $port.
use_work_folder() {
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
  data="$work/data-$tracks"
  music="$work/music-$tracks"
  base="http://127.0.0.1:$port"
}

# `make_catalogue_once` makes the catalogue of $tracks tracks in $data, unless an earlier run did:
# the server creates it with an empty music folder, then bench/api/fill_catalogue.py fills it.
make_catalogue_once() {
  [ -f "$data.made" ] && return 0
  echo "making a catalogue of $tracks tracks in $data"
  rm -rf "$data" "$music"
  mkdir -p "$music"
  start_server
  wait_for_info
  stop_server
  python3 bench/api/fill_catalogue.py "$data/library.db" "$music" "$tracks"
  touch "$data.made"
}
