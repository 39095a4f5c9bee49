#!/usr/bin/env bash
# quillet-server under hostile clients for a bounded time, with at most 1,024 descriptors: 1,000
# connections that send their request header one byte every 5 s (and come back when they are
# closed), 40 that announce a 48 MiB body and send none of it, and one normal client that asks
# for /api/info on a fresh connection every 50 ms. Not run by CI.
#
#   bench/hostile/run.sh [soak.py options]
#
# Environment: QUILLET_BENCH_SECONDS (45: the normal client's time, longer than the 30 s header
# limit, so that the slow connections are cut off and come back during it), QUILLET_BENCH_SLOW
# (1000), QUILLET_BENCH_BODIES (40), QUILLET_BENCH_NOFILE (1024, the server's descriptor limit),
# QUILLET_BENCH_DIR (work folder, /tmp/quillet-hostile-bench), QUILLET_BUILD_DIR (build-bench) and
# QUILLET_SERVER_BIN (a quillet-server already built, used instead of building one).
#
# Figures: the normal client's requests, failures, median, p99 and max latency, the server's
# peak resident size (VmHWM) and the slow connections' reconnections. Goal: p99 under 50 ms and
# peak RSS under 200 MB.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${QUILLET_BENCH_SECONDS:-45}
slow=${QUILLET_BENCH_SLOW:-1000}
bodies=${QUILLET_BENCH_BODIES:-40}
nofile=${QUILLET_BENCH_NOFILE:-1024}
work=${QUILLET_BENCH_DIR:-/tmp/quillet-hostile-bench}
build=${QUILLET_BUILD_DIR:-build-bench}

source bench/install_missing.sh
install_missing python3 util-linux

source bench/server.sh
port=$(free_ports 1)
if [ -n "${QUILLET_SERVER_BIN:-}" ]; then
  server_bin=$QUILLET_SERVER_BIN
else
  build_release_server "$build"
fi

mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work/data" "$work/music"
mkdir -p "$work/music"

stop_server_at_exit

# The hard limit too, so that the server cannot raise its own.
QUILLET_BIND=127.0.0.1 QUILLET_PORT="$port" QUILLET_DATA_DIR="$work/data" \
  QUILLET_MUSIC_DIR="$work/music" QUILLET_BONJOUR=0 QUILLET_UPNP=0 SPDLOG_LEVEL=warn \
  prlimit --nofile="$nofile:$nofile" "$server_bin" >"$work/server.log" 2>&1 &
server_pid=$!
until curl -sf "http://127.0.0.1:$port/api/info" >/dev/null; do
  kill -0 "$server_pid" 2>/dev/null || { echo "quillet-server ended:" >&2; tail "$work/server.log" >&2; exit 1; }
  sleep 0.05
done

python3 bench/hostile/soak.py "$port" "$server_pid" --seconds "$seconds" --slow "$slow" \
  --bodies "$bodies" "$@"
