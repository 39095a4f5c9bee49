#!/usr/bin/env bash
# Times scripts/serve from a fresh clone with an empty compiler cache to the server's first answer
# (GET /api/info), demo library included. Not run by CI.
#
#   bench/build/serve.sh [REVISION]      (default: HEAD of this checkout)
#
# Environment: QUILLET_BENCH_CPUS (taskset list, "0,1"), QUILLET_BENCH_DIR (work folder,
# /tmp/quillet-serve-bench; emptied first), QUILLET_BENCH_PORT (8897). Packages are expected to be
# installed (run scripts/deps once first).
set -euo pipefail
source_repo=$(cd "$(dirname "$0")/../.." && pwd)
revision=$(git -C "$source_repo" rev-parse "${1:-HEAD}")
cpus=${QUILLET_BENCH_CPUS:-0,1}
work=${QUILLET_BENCH_DIR:-/tmp/quillet-serve-bench}
port=${QUILLET_BENCH_PORT:-8897}

rm -rf "$work"
mkdir -p "$work"
git clone -q --no-hardlinks "$source_repo" "$work/clone"
git -C "$work/clone" checkout -q "$revision"

echo "revision $revision on processors $cpus"
start=$(date +%s.%N)
CCACHE_DIR="$work/ccache" XDG_DATA_HOME="$work/data" QUILLET_PORT="$port" \
  taskset -c "$cpus" setsid bash "$work/clone/scripts/serve" >"$work/serve.log" 2>&1 &
server=$!
trap 'kill -- -"$server" 2>/dev/null || true' EXIT

until curl -sf -o /dev/null "http://127.0.0.1:$port/api/info"; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "scripts/serve ended before answering; its output:" >&2
    tail -n 20 "$work/serve.log" >&2
    exit 1
  fi
  sleep 0.2
done
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" \
  'BEGIN { t = e - s; printf "first answer after %.1f s (%d min %02d s)\n", t, t / 60, t % 60 }'
echo "build steps: $(($(wc -l <"$work/clone/build-release/.ninja_log") - 1))"
