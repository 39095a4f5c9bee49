#!/usr/bin/env bash
# Requests per second and p99 latency of the busiest catalogue routes over a library of 100,000
# tracks, each beside nginx serving the same reply bytes as a static file in the same run, and
# the server's start-up time to its first answer with that catalogue. Not run by CI.
#
#   bench/api/run.sh
#
# Environment: QUILLET_BENCH_TRACKS (100000), QUILLET_BENCH_SECONDS (10 per measurement),
# QUILLET_BENCH_CONNECTIONS (32), QUILLET_BENCH_THREADS (2, wrk's threads),
# QUILLET_BENCH_DIR (work folder, /tmp/quillet-api-bench; the catalogue is kept there between
# runs), QUILLET_BUILD_DIR (build-bench).
#
# The catalogue is a real one: the release server creates it with an empty music folder, then
# bench/api/fill_catalogue.py writes the rows straight into it and hard-links one small FLAC
# file at every track's path, so that the server's start-up scan finds all files unchanged.
set -euo pipefail
cd "$(dirname "$0")/../.."

tracks=${QUILLET_BENCH_TRACKS:-100000}
seconds=${QUILLET_BENCH_SECONDS:-10}
connections=${QUILLET_BENCH_CONNECTIONS:-32}
threads=${QUILLET_BENCH_THREADS:-2}
work=${QUILLET_BENCH_DIR:-/tmp/quillet-api-bench}
build=${QUILLET_BUILD_DIR:-build-bench}

# wrk and nginx serve this benchmark only, so they are installed here and not by scripts/deps.
source bench/install_missing.sh
install_missing wrk nginx-light curl jq flac sox python3

source bench/server.sh
read -r port nginx_port < <(free_ports 2)
build_release_server "$build"

use_work_folder

server_pid=""
nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  true
}
trap cleanup EXIT

make_catalogue_once

echo "warming the page cache"
cat "$data"/library.db* "$server_bin" >/dev/null
# Start-up to the first answer, three times (each start also begins a scan of the 100,000 files,
# waited for when the server stops); the median counts.
startups=()
for run in 1 2 3; do
  start=$(date +%s%N)
  start_server
  wait_for_info
  ready=$(date +%s%N)
  startups+=($(((ready - start) / 1000000)))
  if [ "$run" -lt 3 ]; then stop_server; fi
done
startup_ms=$(printf '%s\n' "${startups[@]}" | sort -n | sed -n 2p)
echo "start-up to the first answer of /api/info: ${startups[*]} ms (median $startup_ms ms)"
until [ "$(curl -sf "$base/api/info" | jq .scanning)" = "false" ]; do sleep 0.1; done
echo "catalogue: $(curl -sf "$base/api/info" | jq -c '{trackCount, albumCount}')"

routes=("/api/albums?limit=100" "/api/tracks?limit=1000" "/api/search?q=love" "/api/info")
static="$work/static"
rm -rf "$static"
mkdir -p "$static"
for i in "${!routes[@]}"; do
  curl -sf -o "$static/$i.json" "$base${routes[$i]}"
done

cat >"$work/nginx.conf" <<NGINX
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  default_type application/json;
  client_body_temp_path $work/nginx-tmp;
  proxy_temp_path $work/nginx-tmp;
  fastcgi_temp_path $work/nginx-tmp;
  uwsgi_temp_path $work/nginx-tmp;
  scgi_temp_path $work/nginx-tmp;
  server {
    listen 127.0.0.1:$nginx_port;
    root $static;
  }
}
NGINX
mkdir -p "$work/nginx-tmp"
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
until curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/0.json"; do sleep 0.01; done

# wrk's "Requests/sec" and the 99% line of its latency distribution, in milliseconds.
measure() {
  local out rps p99
  out=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$1")
  rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {v = $2; if (v ~ /us$/) {sub(/us/, "", v); v /= 1000}
                           else if (v ~ /ms$/) {sub(/ms/, "", v)}
                           else if (v ~ /s$/) {sub(/s/, "", v); v *= 1000}
                           print v}' <<<"$out")
  echo "$rps $p99"
}

printf '\n%-24s %9s %12s %12s %12s %12s %9s %9s\n' route bytes "quillet r/s" "nginx r/s" \
  "quillet p99" "nginx p99" "r/s" "p99"
for i in "${!routes[@]}"; do
  read -r q_rps q_p99 < <(measure "$base${routes[$i]}")
  read -r n_rps n_p99 < <(measure "http://127.0.0.1:$nginx_port/$i.json")
  bytes=$(stat -c %s "$static/$i.json")
  awk -v route="${routes[$i]}" -v bytes="$bytes" -v qr="$q_rps" -v nr="$n_rps" -v qp="$q_p99" \
    -v np="$n_p99" 'BEGIN {printf "%-24s %9s %12.0f %12.0f %10.2fms %10.2fms %8.3fx %8.1fx\n",
                                  route, bytes, qr, nr, qp, np, qr / nr, qp / np}'
done
echo "(ratios: quillet / nginx; wrk -t$threads -c$connections -d${seconds}s on loopback)"

# One connection, one request at a time: the latency one client sees. Repeated identical reads are
# answered from the reply cache; first_calls.py then times reads it has not kept.
wrk_latency() {
  wrk -t1 -c1 -d"$1s" --latency "$2" |
    awk '$1 == "50%" || $1 == "99%" {v = $2; if (v ~ /us$/) {sub(/us/, "", v); v /= 1000}
                                     else if (v ~ /ms$/) {sub(/ms/, "", v)}
                                     else if (v ~ /s$/) {sub(/s/, "", v); v *= 1000}
                                     printf "%s ", v} END {print ""}'
}
printf '\n%-24s %12s %12s\n' "one connection" "p50" "p99"
for route in "${routes[@]}" "/api/search?q=lo"; do
  read -r p50 p99 < <(wrk_latency 5 "$base$route")
  printf '%-24s %10.3fms %10.3fms\n' "$route" "$p50" "$p99"
done
python3 bench/api/first_calls.py "$base"
echo "start-up to the first answer of /api/info with $tracks tracks: $startup_ms ms"
