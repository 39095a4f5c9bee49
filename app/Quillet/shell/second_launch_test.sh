#!/usr/bin/env bash
# A second launch of the app while it runs, with no XDG_RUNTIME_DIR: the first copy keeps its lock
# and socket in a folder of this user's own in the temporary folder (mode 0700), and the second
# launch asks it to show its window and ends at once with status 0. A launch while the first copy
# is still starting waits for it and ends the same way. The app runs off screen in a
# network namespace of its own, where the port of the server it carries is free.
#
#   second_launch_test.sh QUILLET_EXECUTABLE
set -euo pipefail
app=$1
base=${QUILLET_TEST_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$base"
home=$(mktemp -d "$base/second-launch.XXXXXX")
trap 'rm -rf "$home" || true' EXIT
mkdir -p "$home/tmp" "$home/music"

export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
export XDG_STATE_HOME="$home/state" XDG_CACHE_HOME="$home/cache" TMPDIR="$home/tmp"
export QT_QPA_PLATFORM=offscreen
unset XDG_RUNTIME_DIR QUILLET_DATA_DIR
timeout 120 unshare --user --map-root-user --net bash -euo pipefail -c '
  app=$1
  ip link set lo up
  folder="$TMPDIR/quillet-$(id -u)"
  "$app" >"$HOME/first.out" 2>&1 &
  first=$!
  trap "kill -CONT $first 2>/dev/null || true; kill -TERM $first 2>/dev/null || true" EXIT
  # Caught while it starts: it holds its lock but does not listen yet. Stopped there, it stays
  # starting until it is let go; a second launch meanwhile waits for it instead of giving up.
  for _ in $(seq 6000); do [ -s "$folder/app.lock" ] && break; sleep 0.01; done
  kill -STOP "$first"
  [ -s "$folder/app.lock" ] || { echo "FAIL: the first copy took no lock"; cat "$HOME/first.out"; exit 1; }
  [ ! -S "$folder/app.socket" ] || { echo "FAIL: the first copy was not caught while starting"; exit 1; }
  timeout 30 "$app" >"$HOME/early.out" 2>&1 &
  early=$!
  sleep 1
  kill -0 "$early" 2>/dev/null ||
    { wait "$early" || echo "FAIL: a second launch while the first copy starts ended with $?"; cat "$HOME/early.out"; exit 1; }
  kill -CONT "$first"
  status=0
  wait "$early" || status=$?
  cat "$HOME/early.out"
  [ "$status" = 0 ] || { echo "FAIL: a second launch while the first copy starts ended with $status"; exit 1; }
  grep -q "^Quillet is already running; its window is brought to the front.$" "$HOME/early.out" ||
    { echo "FAIL: the second launch while the first copy starts said nothing"; exit 1; }
  for _ in $(seq 600); do [ -S "$folder/app.socket" ] && break; sleep 0.1; done
  [ -S "$folder/app.socket" ] || { echo "FAIL: the first copy made no socket"; cat "$HOME/first.out"; exit 1; }
  [ "$(stat -c %a "$folder")" = 700 ] || { echo "FAIL: $folder is not private"; exit 1; }
  status=0
  timeout 30 "$app" >"$HOME/second.out" 2>&1 || status=$?
  cat "$HOME/second.out"
  [ "$status" = 0 ] || { echo "FAIL: the second launch ended with $status"; exit 1; }
  grep -q "^Quillet is already running; its window is brought to the front.$" "$HOME/second.out" ||
    { echo "FAIL: the second launch said nothing"; exit 1; }
  kill -0 "$first" || { echo "FAIL: the first copy is gone"; cat "$HOME/first.out"; exit 1; }
  # The first copy ended; the server it carries follows it within a second or so.
  kill -TERM "$first"
  wait "$first" || true
  log="$XDG_STATE_HOME/quillet/server.log"
  for _ in $(seq 100); do
    { [ ! -f "$log" ] || grep -q "parent app exited" "$log"; } && break
    sleep 0.1
  done
' bash "$app"
echo "second launch: shown by the first copy"
