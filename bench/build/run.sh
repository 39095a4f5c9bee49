#!/usr/bin/env bash
# Times a cold `scripts/test` from a fresh clone, then how well a second clone in another folder
# hits the compiler cache that the first one filled. Not run by CI.
#
#   bench/build/run.sh [REVISION]      (default: HEAD of this checkout)
#
# Environment: QUILLET_BENCH_CPUS (taskset list, "0,1": the size of a small CI machine),
# QUILLET_BENCH_DIR (work folder, /tmp/quillet-build-bench; emptied first) and
# QUILLET_BENCH_SECOND (1; 0 skips the second clone).
#
# The first clone builds with an empty cache of its own (packages are expected to be installed:
# run scripts/deps once first) and runs every test; it prints wall and processor time and the ten
# slowest steps of the build from .ninja_log. The second clone, in another folder, builds
# everything again over the same cache, and its hit rate is printed.
set -euo pipefail
source_repo=$(cd "$(dirname "$0")/../.." && pwd)
revision=$(git -C "$source_repo" rev-parse "${1:-HEAD}")
cpus=${QUILLET_BENCH_CPUS:-0,1}
work=${QUILLET_BENCH_DIR:-/tmp/quillet-build-bench}
second=${QUILLET_BENCH_SECOND:-1}

rm -rf "$work"
mkdir -p "$work"
export CCACHE_DIR="$work/ccache"

clone() {
  git clone -q --no-hardlinks "$source_repo" "$1"
  git -C "$1" checkout -q "$revision"
}

# Prints the wall, user and system seconds of a command run on the chosen processors.
timed() {
  local log=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$log.time" taskset -c "$cpus" "$@" >"$log" 2>&1
}

slowest_steps() {
  # .ninja_log: start ms, end ms, mtime, output, hash. A step rebuilt twice counts its last run.
  awk -F'\t' 'NR > 1 { t[$4] = $2 - $1 } END { for (o in t) printf "%8.1f s  %s\n", t[o] / 1000, o }' \
    "$1" | sort -rn | sed -n 1,10p
}

echo "revision $revision on processors $cpus"
clone "$work/first"
ccache -z >/dev/null
status=0
timed "$work/first.log" bash "$work/first/scripts/test" || status=$?
# The last line: time puts "Command exited with non-zero status N" before it when the command fails.
read -r wall user sys < <(tail -n 1 "$work/first.log.time")
echo "cold scripts/test: exit $status, wall $wall s ($(awk -v s="$wall" 'BEGIN { printf "%d min %02d s", s / 60, s % 60 }')), user $user s, system $sys s"
grep -E 'tests passed|tests failed' "$work/first.log" || true
echo "build steps: $(($(wc -l <"$work/first/build/.ninja_log") - 1)), build tree: $(du -sh "$work/first/build" | cut -f1)"
echo "ten slowest steps:"
slowest_steps "$work/first/build/.ninja_log"

[ "$second" = 1 ] || exit "$status"
clone "$work/second"
ccache -z >/dev/null
timed "$work/second.log" bash -c "cd '$work/second' && cmake -S . -B build -G Ninja -DQUILLET_WERROR=ON >/dev/null && cmake --build build"
read -r wall user sys < <(tail -n 1 "$work/second.log.time")
echo "second clone build: wall $wall s, user $user s, system $sys s"
ccache -s | grep -E 'Hits|Misses|Cacheable' || ccache -s
exit "$status"
