#!/usr/bin/env bash
# The app's first window on the demo library, under Xvfb: the app launches the server it carries,
# connects, saves its window as a PNG and quits, which stops the server. It runs in a network
# namespace of its own, where port 8840 is free whatever runs on this machine. The catalogue is
# scanned beforehand by the same server binary, so the window has a library to show.
#
#   first_window_test.sh QUILLET_EXECUTABLE PNG
set -euo pipefail
app=$1
png=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
base=${QUILLET_TEST_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$base" "$(dirname "$png")"
home=$(mktemp -d "$base/first-window.XXXXXX")
trap 'rm -rf "$home"' EXIT

music=$(bash "$root/scripts/demo-library" "$home/music")
mkdir -p "$home/config/quillet"
mkdir -m 0700 "$home/runtime"
jq -n --arg music "$music" '{localMusicFolder: $music}' >"$home/config/quillet/settings.json"
rm -f "$png"

export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state"
export XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb
unset QUILLET_DATA_DIR
out="$home/app.out"
timeout 240 unshare --user --map-root-user --net bash -euo pipefail -c '
  app=$1; png=$2; music=$3; out=$4
  ip link set lo up
  server="$(dirname "$app")/quillet-server"
  QUILLET_MUSIC_DIR="$music" "$server" >"$XDG_STATE_HOME.prescan.log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    info=$(curl -sf http://127.0.0.1:8840/api/info || true)
    if [ -n "$info" ] && [ "$(jq -r ".trackCount > 0 and (.scanning | not)" <<<"$info")" = true ]
    then break; fi
    sleep 0.1
  done
  kill -TERM "$pid"
  wait "$pid" || true
  xvfb-run -a -s "-screen 0 1400x900x24" "$app" --screenshot "$png" >"$out" 2>&1
' bash "$app" "$png" "$music" "$out" || { cat "$out" >&2; exit 1; }

cat "$out"
log="$home/state/quillet/server.log"
fail() { echo "FAIL: $*" >&2; cat "$log" >&2 || true; exit 1; }
grep -q "^status: connected" "$out" || fail "the app did not connect"
[ "$(identify -format '%w %h' "$png")" = "1320 820" ] || fail "the window is not 1320 x 820"
grep -q "quillet-server listening addr=127.0.0.1:8840 mode=Local" "$log" || fail "no server log"
grep -q "shutting down" "$log" || fail "the server was not stopped on quit"
echo "screenshot: $png"
