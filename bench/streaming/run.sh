#!/usr/bin/env bash
# Streams a large FLAC file from quillet-server and, in the same run, the same file from nginx,
# both on loopback. Not run by CI.
#
#   bench/streaming/run.sh
#
# Environment: QUILLET_BENCH_DIR (work folder, /tmp/quillet-streaming-bench; the generated file is
# kept there between runs), QUILLET_BENCH_SECONDS (audio length of the file, 3000 s of 24-bit
# 192 kHz stereo noise, about 3.4 GB), QUILLET_BENCH_DURATION (seconds per wrk run, 10) and
# QUILLET_BUILD_DIR (build-bench).
#
# Figures, each for quillet-server and nginx side by side:
#   - throughput of 1, 10 and 50 connections each fetching the whole file again and again (wrk);
#   - time to first byte of a 64 KiB range request in the middle of the file (median and p99 of
#     300 curl requests);
#   - the server's resident memory while one client reads the whole multi-gigabyte file.
set -euo pipefail
cd "$(dirname "$0")/../.."

work=${QUILLET_BENCH_DIR:-/tmp/quillet-streaming-bench}
seconds=${QUILLET_BENCH_SECONDS:-3000}
duration=${QUILLET_BENCH_DURATION:-10}
build=${QUILLET_BUILD_DIR:-build-bench}
# wrk and nginx serve this benchmark only, so they are installed here and not by scripts/deps.
source bench/install_missing.sh
install_missing wrk nginx-light curl flac sox python3

source bench/server.sh
# A port nobody listens on, for nginx; quillet-server takes one the system picks.
nginx_port=$(free_ports 1)
build_release_server "$build"

mkdir -p "$work/music"
big="$work/music/big.flac"
if [ ! -f "$big.made" ]; then
  echo "making $seconds s of 24-bit 192 kHz noise as FLAC in $big"
  # Raw samples through the pipe: a WAV header written to a pipe cannot hold more than 2 GiB.
  sox -n -r 192000 -b 24 -c 2 -e signed -L -t raw - synth "$seconds" whitenoise vol 0.5 |
    flac -s -0 -f --force-raw-format --endian=little --sign=signed --channels=2 --bps=24 \
      --sample-rate=192000 -o "$big" -
  touch "$big.made"
fi
size=$(stat -c %s "$big")
echo "file: $size bytes"
echo "warming the page cache"
cat "$big" >/dev/null

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# nginx as a file server, with sendfile as Debian's own configuration has it.
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/music;
    default_type audio/flac;
  }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)

rm -rf "$work/data"
QUILLET_DATA_DIR="$work/data" QUILLET_MUSIC_DIR="$work/music" QUILLET_PORT=0 \
  QUILLET_BIND=127.0.0.1 QUILLET_BONJOUR=0 SPDLOG_LEVEL=info "$server_bin" >"$work/server.log" 2>&1 &
server_pid=$!
pids+=($server_pid)

quillet_port=""
for _ in $(seq 600); do
  quillet_port=$(sed -n 's/.*listening addr=127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
  [ -n "$quillet_port" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log"; exit 1; }
  sleep 0.1
done
quillet_url="http://127.0.0.1:$quillet_port/api/stream/1"
nginx_url="http://127.0.0.1:$nginx_port/big.flac"
for _ in $(seq 600); do
  code=$(curl -s -o /dev/null -r 0-0 -w '%{http_code}' "$quillet_url" || true)
  [ "$code" = 206 ] && break
  sleep 0.1
done
[ "$code" = 206 ] || { echo "quillet-server did not serve the track (status $code)"; exit 1; }
until curl -s -o /dev/null "http://127.0.0.1:$nginx_port/"; do sleep 0.1; done

# wrk's "Transfer/sec" in MB/s.
throughput() {
  wrk -t "$(( $1 < 4 ? $1 : 4 ))" -c "$1" -d "${duration}s" --timeout 60s "$2" |
    awk '/Transfer\/sec/ {
      v = $2; unit = substr(v, length(v) - 1); n = v + 0
      if (unit == "GB") n *= 1024; else if (unit == "KB") n /= 1024; else if (unit != "MB") n /= 1048576
      printf "%.0f", n }'
}

echo
echo "throughput, MB/s (wrk, ${duration} s per figure)"
printf '%-12s %10s %10s %8s\n' connections quillet nginx ratio
for c in 1 10 50; do
  q=$(throughput "$c" "$quillet_url")
  n=$(throughput "$c" "$nginx_url")
  printf '%-12s %10s %10s %8s\n' "$c" "$q" "$n" "$(awk -v q="$q" -v n="$n" 'BEGIN { printf "%.2f", q / n }')"
done

# Time to first byte of a 64 KiB range in the middle of the file, in milliseconds.
ttfb() {
  local first=$(( size / 2 ))
  for _ in $(seq 300); do
    curl -s -o /dev/null -r "$first-$(( first + 65535 ))" -w '%{time_starttransfer}\n' "$1"
  done | sort -n | awk '{ v[NR] = $1 } END {
    printf "%.3f %.3f", v[int(NR / 2)] * 1000, v[int(NR * 0.99)] * 1000 }'
}
echo
echo "time to first byte of a 64 KiB range, ms (300 requests)"
printf '%-8s %10s %10s\n' server median p99
read -r qm qp <<<"$(ttfb "$quillet_url")"
read -r nm np <<<"$(ttfb "$nginx_url")"
printf '%-8s %10s %10s\n' quillet "$qm" "$qp" nginx "$nm" "$np"

# Resident memory while one client reads the whole file (sampled every 0.2 s).
rss() { awk '/VmRSS/ { print $2 }' "/proc/$server_pid/status"; }
echo
before=$(rss)
curl -s -o /dev/null "$quillet_url" &
reader=$!
peak=$before
samples=0
while kill -0 "$reader" 2>/dev/null; do
  now=$(rss)
  [ "$now" -gt "$peak" ] && peak=$now
  samples=$((samples + 1))
  sleep 0.2
done
after=$(rss)
echo "resident memory while streaming $size bytes: before ${before} KiB, peak ${peak} KiB," \
  "after ${after} KiB ($samples samples)"
