#!/usr/bin/env bash
# Times whole scans of a synthetic library against Debian's mpd building and updating its
# database over the same folder, in the same run. Not run by CI.
#
#   bench/scanner/run.sh
#
# Environment: QUILLET_BENCH_TRACKS (20000), QUILLET_BENCH_COVER_EVERY (20: one album in 20 has a
# cover of its own), QUILLET_BENCH_RUNS (3), QUILLET_BENCH_DIR (work folder,
# /tmp/quillet-scanner-bench; generated libraries are kept there between runs) and
# QUILLET_BUILD_DIR (build-bench) and QUILLET_BENCH_CPUS (a taskset list such as "0,1": both
# scanners then run on those processors only).
#
# Each run, with a warm page cache: our first scan into an empty catalogue, a quick rescan with
# nothing changed and a full rescan, each with its processor time (all threads); quillet-server
# started on an empty catalogue, timed from its process start until its status shows the first
# scan ended (what a user and the app wait for; server_timing.py, with the slowest answers of the
# status, the server info and the album list meanwhile); then mpd creating its database (an
# "update" into an empty one) and updating it with nothing changed. Medians and best times are printed at the end, with
# mpd's processor time for each update, and the number of files under the library that a quick
# rescan opens (counted with strace).
set -euo pipefail
cd "$(dirname "$0")/../.."

tracks=${QUILLET_BENCH_TRACKS:-20000}
cover_every=${QUILLET_BENCH_COVER_EVERY:-20}
runs=${QUILLET_BENCH_RUNS:-3}
work=${QUILLET_BENCH_DIR:-/tmp/quillet-scanner-bench}
build=${QUILLET_BUILD_DIR:-build-bench}

# mpd and strace serve this benchmark only, so they are installed here and not by scripts/deps.
source bench/install_missing.sh
install_missing mpd strace flac sox ffmpeg python3

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target quillet_scan_bench quillet-server >/dev/null
tool="$build/server/scanner/quillet_scan_bench"
server="$build/bin/quillet-server/quillet-server"

mkdir -p "$work"
library="$work/library-$tracks-$cover_every"
if [ ! -f "$library.made" ]; then
  echo "making a library of $tracks tracks in $library"
  rm -rf "$library"
  python3 bench/scanner/make_library.py "$library" "$tracks" "$cover_every"
  touch "$library.made"
fi
echo "warming the page cache"
find "$library" -type f -print0 | xargs -0 cat >/dev/null

pin=()
if [ -n "${QUILLET_BENCH_CPUS:-}" ]; then pin=(taskset -c "$QUILLET_BENCH_CPUS"); fi

results="$work/results.txt"
: >"$results"
for run in $(seq "$runs"); do
  echo "run $run of $runs"
  rm -rf "$work/data"
  SPDLOG_LEVEL=warn "${pin[@]}" "$tool" "$work/data" "$library" first quick full |
    tee -a "$results"
  python3 bench/scanner/server_timing.py "$server" "$library" "$work" "${QUILLET_BENCH_CPUS:-}" |
    tee -a "$results"
  "${pin[@]}" python3 bench/scanner/mpd_timing.py "$library" "$work/mpd" 1 | tee -a "$results"
done

strace -f -qq -e trace=open,openat,openat2 -o "$work/strace.txt" \
  env SPDLOG_LEVEL=warn "$tool" "$work/data" "$library" quick >/dev/null
# Folders are opened to be listed, and the writability probe creates and removes a new empty file
# in the root; any other open under the library would be a file read.
opened=$(grep -F "\"$library/" "$work/strace.txt" | grep -v O_DIRECTORY | grep -vc O_CREAT || true)
probes=$(grep -F "\"$library/.quillet-write-test-" "$work/strace.txt" | grep -c O_CREAT || true)

python3 - "$results" "$tracks" "$opened" "$probes" <<'PY'
import re, statistics, sys
results, tracks, opened, probes = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
times = {}
for line in open(results):
    for key, value in re.findall(r"(\w+)=([\d.]+)", line):
        if line.startswith("scan") and key in ("wall_ms", "cpu_ms"):
            mode = re.search(r"mode=(\w+)", line).group(1)
            suffix = "" if key == "wall_ms" else "_cpu"
            times.setdefault("ours " + mode + suffix, []).append(float(value))
        elif line.startswith("mpd") and key.endswith("_ms"):
            times.setdefault("mpd " + key[:-3], []).append(float(value))
        elif line.startswith("server") and key.endswith("_ms"):
            times.setdefault("served " + key[:-3], []).append(float(value))
median = {name: statistics.median(values) for name, values in times.items()}
for name in ("ours first", "ours quick", "ours full", "ours first_cpu", "ours quick_cpu",
             "ours full_cpu", "served first", "served scan", "served status_max",
             "served info_max", "mpd first", "mpd update", "mpd first_cpu", "mpd update_cpu"):
    ms = median[name]
    print(f"{name:14} median {ms:8.1f} ms  {tracks / ms * 1000:9.0f} files/s  best "
          f"{min(times[name]):8.1f} ms  (runs: " + ", ".join(f"{v:.0f}" for v in times[name]) + ")")
print(f"first scan: mpd / ours = {median['mpd first'] / median['ours first']:.2f} "
      f"(mpd's processor time / ours = {median['mpd first_cpu'] / median['ours first']:.2f})")
print(f"first scan from the server's start to its status showing it ended: "
      f"{median['served first']:.0f} ms against mpd's update {median['mpd first']:.0f} ms "
      f"(mpd / ours = {median['mpd first'] / median['served first']:.2f})")
print(f"first scan processor time: ours / mpd's = "
      f"{median['ours first_cpu'] / median['mpd first_cpu']:.2f}")
print(f"unchanged rescan: mpd / ours = {median['mpd update'] / median['ours quick']:.2f} "
      f"(mpd's processor time / ours = {median['mpd update_cpu'] / median['ours quick']:.2f})")
print("mpd updates its database on a thread of idle priority: on a busy machine its wall times "
      "grow with the others' work, and its processor time is the fairer figure")
print(f"files under the library opened by a quick rescan: {opened} "
      f"(besides {probes} writability probe files created and removed)")
PY
