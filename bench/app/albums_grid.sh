#!/usr/bin/env bash
# The albums page of the app on a library of 10,000 albums (100,000 tracks) served by the real
# server: time from opening the page to the first painted grid, frames dropped while the grid
# scrolls from top to bottom, and the app's memory after the scroll. Runs under Xvfb with Qt's
# software rendering. Not run by CI.
#
#   bench/app/albums_grid.sh
#
# Environment: QUILLET_BENCH_TRACKS (100000, in albums of ten), QUILLET_BENCH_SPEED (scroll speed
# in pixels per second, 6000), QUILLET_BENCH_DIR (work folder, /tmp/quillet-app-bench; the
# catalogue is kept there between runs), QUILLET_BUILD_DIR (build-bench).
set -euo pipefail
cd "$(dirname "$0")/../.."

tracks=${QUILLET_BENCH_TRACKS:-100000}
speed=${QUILLET_BENCH_SPEED:-6000}
work=${QUILLET_BENCH_DIR:-/tmp/quillet-app-bench}
build=${QUILLET_BUILD_DIR:-build-bench}

source bench/install_missing.sh
install_missing curl jq flac sox python3 xvfb xauth

source bench/server.sh
read -r port < <(free_ports 1)
build_release_server "$build"
cmake --build "$build" -j4 --target quillet_app_albums_grid_bench >/dev/null
bench_bin="$build/app/Quillet/quillet_app_albums_grid_bench"

use_work_folder

stop_server_at_exit

make_catalogue_once

start_server
wait_for_info
until [ "$(curl -sf "$base/api/info" | jq .scanning)" = "false" ]; do sleep 0.1; done
echo "catalogue: $(curl -sf "$base/api/info" | jq -c '{trackCount, albumCount}')"

# Three runs; each opens the page in a new process.
for run in 1 2 3; do
  echo "run $run"
  QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1280x800x24" \
    "$bench_bin" "$base" "$speed" | sed 's/^/  /'
done
