#!/usr/bin/env bash
# The app's memory over a session of use on a library of 20,000 tracks (2,000 albums, a cover on
# every album), in the main window with the app's own server, the wheel turned through the X
# server: the albums page, two wheel notches and a long scroll of its grid, the tracks page paged
# in, a queue of 2,100 tracks scrolled by the wheel to its end and back, the queue cleared and the
# albums shown again. Prints the resident memory and its peak after each step, and the window's
# longest silence during the wheel runs through the queue (see
# app/Quillet/shell/session_memory_bench.cpp). Runs under Xvfb; not run by CI.
#
#   bench/app/session_memory.sh
#
# Environment: QUILLET_BENCH_DIR (work folder, /tmp/quillet-app-session-bench; the library is kept
# there between runs), QUILLET_BUILD_DIR (build, the configured build folder), QUILLET_BENCH_RUNS
# (processes, 2), QUILLET_BENCH_ROUNDS (walks in each process, 2).
set -euo pipefail
cd "$(dirname "$0")/../.."

tracks=20000
work=${QUILLET_BENCH_DIR:-/tmp/quillet-app-session-bench}
build=${QUILLET_BUILD_DIR:-build}

source bench/install_missing.sh
install_missing curl jq flac sox ffmpeg python3 xvfb xauth xdotool

source bench/server.sh
read -r port < <(free_ports 1)
cmake --build "$build" -j4 --target quillet-server quillet_app_session_memory_bench >/dev/null
server_bin="$build/bin/quillet-server/quillet-server"
bench_bin="$build/app/Quillet/quillet_app_session_memory_bench"

use_work_folder
stop_server_at_exit

make_catalogue_once
if [ ! -f "$data.covered" ]; then
  # Covers on every album (album N gets cover N modulo 1,000); no artist or genre made large.
  python3 bench/app/tag_large_artist.py "$data/library.db" 0 0 1000
  touch "$data.covered"
fi
# The app starts its own server on the library, with its catalogue where a local server keeps it.
home="$work/home-$tracks"
mkdir -p "$home/quillet"
ln -sfn "$data" "$home/quillet/server"

for run in $(seq "${QUILLET_BENCH_RUNS:-2}"); do
  echo "run $run"
  xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb \
    QUILLET_TEST_TMP="$work/tmp" "$bench_bin" "$music" "$home" "${QUILLET_BENCH_ROUNDS:-2}" |
    sed 's/^/  /'
done
