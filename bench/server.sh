# Sourced by the benchmark scripts that run quillet-server.

# `free_ports N` prints N loopback ports that nothing listens on now, on one line.
free_ports() {
  python3 -c '
import socket, sys
s = [socket.socket() for _ in range(int(sys.argv[1]))]
for each in s: each.bind(("127.0.0.1", 0))
print(*(each.getsockname()[1] for each in s))' "$1"
}

# `build_release_server BUILD_DIR` builds quillet-server for speed and sets `server_bin`.
build_release_server() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$1" -j4 --target quillet-server >/dev/null
  server_bin="$1/bin/quillet-server/quillet-server"
}
