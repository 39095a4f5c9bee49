#!/usr/bin/env bash
# The first scan of small libraries whose FLAC files each embed one large picture: the server's
# peak resident memory and the scan's time, per case. Not run by CI.
#
#   bench/pictures/run.sh [CASE...]
#
# Environment: QUILLET_BENCH_DIR (work folder, /tmp/quillet-pictures-bench; the libraries are
# kept there between runs) and QUILLET_BUILD_DIR (build-bench).
set -euo pipefail
cd "$(dirname "$0")/../.."

work=${QUILLET_BENCH_DIR:-/tmp/quillet-pictures-bench}
build=${QUILLET_BUILD_DIR:-build-bench}
source bench/install_missing.sh
install_missing flac sox python3

source bench/server.sh
build_release_server "$build"
python3 bench/pictures/first_scan.py "$server_bin" "$work" "$@"
