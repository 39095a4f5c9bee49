#!/usr/bin/env bash
# Command-to-zone.state latency of the zone hub with 5 zones (scripted players) and 50 connected
# controllers, on loopback. Not run by CI.
#
#   bench/zones/run.sh [latency.py options]
#
# Environment: QUILLET_BENCH_DIR (work folder, /tmp/quillet-zones-bench; the small music folder is
# kept there between runs, the data folder is made anew), QUILLET_BENCH_COMMANDS (2000, sent one
# at a time), QUILLET_BENCH_BURST (2000, sent back to back) and QUILLET_BUILD_DIR (build-bench).
#
# Figures, for the sender of each command and for the last of the 50 controllers to receive the
# resulting zone.state: median, p90, p99 and max latency, and commands per second, once with one
# command in flight at a time and once for a burst. See bench/zones/latency.py for the method.
set -euo pipefail
cd "$(dirname "$0")/../.."

work=${QUILLET_BENCH_DIR:-/tmp/quillet-zones-bench}
commands=${QUILLET_BENCH_COMMANDS:-2000}
burst=${QUILLET_BENCH_BURST:-2000}
build=${QUILLET_BUILD_DIR:-build-bench}

source bench/install_missing.sh
install_missing flac sox python3 python3-websockets curl jq

source bench/server.sh
port=$(free_ports 1)
build_release_server "$build"

mkdir -p "$work"
work=$(cd "$work" && pwd)
music="$work/music"
data="$work/data"

# Ten short tracks of one album: enough for next to move through a queue.
if [ ! -f "$music/.made" ]; then
  rm -rf "$music"
  mkdir -p "$music/Bench"
  for n in $(seq 1 10); do
    file="$music/Bench/$(printf %02d "$n") Tone $n.flac"
    sox -n -r 44100 -c 2 -b 16 "$file" synth 5 sine $((200 + 40 * n))
    metaflac --set-tag="TITLE=Tone $n" --set-tag=ARTIST=Bench --set-tag=ALBUM=Bench \
      --set-tag=ALBUMARTIST=Bench --set-tag="TRACKNUMBER=$n" "$file"
  done
  touch "$music/.made"
fi
rm -rf "$data"

stop_server_at_exit

QUILLET_BIND=127.0.0.1 QUILLET_PORT="$port" QUILLET_DATA_DIR="$data" QUILLET_MUSIC_DIR="$music" \
  QUILLET_BONJOUR=0 QUILLET_UPNP=0 SPDLOG_LEVEL=info "$server_bin" >"$work/server.log" 2>&1 &
server_pid=$!
until grep -q "quillet-server listening" "$work/server.log"; do
  kill -0 "$server_pid" 2>/dev/null || { echo "quillet-server ended:" >&2; tail "$work/server.log" >&2; exit 1; }
  sleep 0.01
done
base="http://127.0.0.1:$port"
until [ "$(curl -sf "$base/api/info" | jq -c '[.trackCount, .scanning]')" = "[10,false]" ]; do
  sleep 0.05
done

# websockets comes from Debian's python3-websockets, so the system interpreter runs the driver.
/usr/bin/python3 bench/zones/latency.py "$port" "$data/library.db" --commands "$commands" \
  --burst "$burst" "$@"
