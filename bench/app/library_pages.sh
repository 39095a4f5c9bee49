#!/usr/bin/env bash
# The app's heavy pages on the library of a heavy user, in the main window with the app's own
# server: 10,000 albums (100,000 tracks), one artist with 410 of them, one genre with 3,333, a
# cover on every album, a box set of 300 tracks (album 10,000) and an artist (2) credited on 1,200
# tracks of other artists' albums. Reports for the albums page, its sort, the artist page, the
# queue panel on it, leaving it, the genre page scrolled, a search typed, the For You page, the box
# set, the page of the artist of many appearances and the tracks page paged in to its end: the
# time to draw, the longest time the window did not answer, and the app's memory (see
# app/Quillet/shell/library_pages_bench.cpp).
# Runs under Xvfb; not run by CI.
#
#   bench/app/library_pages.sh
#
# Environment: QUILLET_BENCH_DIR (work folder, /tmp/quillet-app-pages-bench; the library is kept
# there between runs), QUILLET_BUILD_DIR (build, the configured build folder), QUILLET_BENCH_RUNS
# (2).
set -euo pipefail
cd "$(dirname "$0")/../.."

tracks=100000
work=${QUILLET_BENCH_DIR:-/tmp/quillet-app-pages-bench}
build=${QUILLET_BUILD_DIR:-build}

source bench/install_missing.sh
install_missing curl jq flac sox ffmpeg python3 xvfb xauth

source bench/server.sh
read -r port < <(free_ports 1)
cmake --build "$build" -j4 --target quillet-server quillet_app_library_pages_bench >/dev/null
server_bin="$build/bin/quillet-server/quillet-server"
bench_bin="$build/app/Quillet/quillet_app_library_pages_bench"

use_work_folder
stop_server_at_exit

make_catalogue_once
if [ ! -f "$data.tagged" ]; then
  python3 bench/app/tag_large_artist.py "$data/library.db" 410 3333 1000
  touch "$data.tagged"
fi
if [ ! -f "$data.boxed" ]; then
  python3 bench/app/add_box_set.py "$data/library.db" "$music" 10000 300 2 1200
  touch "$data.boxed"
fi
# The app starts its own server on the library, with its catalogue where a local server keeps it.
home="$work/home-$tracks"
mkdir -p "$home/quillet"
ln -sfn "$data" "$home/quillet/server"

for run in $(seq "${QUILLET_BENCH_RUNS:-2}"); do
  echo "run $run"
  xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb \
    QUILLET_TEST_TMP="$work/tmp" "$bench_bin" "$music" "$home" 1 10000 2 | sed 's/^/  /'
done
