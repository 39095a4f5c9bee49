#!/usr/bin/env python3
"""A stand-in for the enrichment's web services on 127.0.0.1, for tests.

Serves the files under ROOT: a request for /a/b answers ROOT/a/b.json (application/json), else
ROOT/a/b as it is, else ROOT/a/b.redirect as a 307 to the address the file holds, else 404.
Control routes, not logged:
  POST /__script  {"path": "/a/b", "replies": [{"status": 503}, {"status": 200, "body": "..."}]}
                  the next requests for that path get these replies in order; a reply with
                  "missing": N announces N bytes more than its body and closes after the body
  GET  /__log     every other request so far: method, path, query, headers, body, and
                  "arrived": when its first bytes reached this machine's network stack (the
                  kernel's receive time of the connection's first request, else when read), in
                  seconds
  POST /__reset   forgets the log and the scripts
Prints the port on its first line of output.
"""
import json
import os
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

ROOT = sys.argv[1]
lock = threading.Lock()
log = []
scripts = {}


# Linux: the receive time of a socket's data, as a control message. Set on the listening socket,
# accepted connections inherit it.
SO_TIMESTAMPNS = 35


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        # When the request reached the kernel, not when this thread got to it: under load the
        # two differ, and tests measure the spacing of arrivals.
        self.arrived = None
        try:
            _, ancillary, _, _ = self.connection.recvmsg(1, socket.CMSG_SPACE(16), socket.MSG_PEEK)
            for level, kind, data in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                    seconds, nanoseconds = struct.unpack("qq", data[:16])
                    self.arrived = seconds + nanoseconds / 1e9
        except OSError:
            pass

    def reply(self, status, body=b"", content_type="application/json", headers=(), missing=0):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) + missing))
        if missing:
            self.close_connection = True
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urlsplit(self.path)
        path = url.path
        if path == "/__script":
            order = json.loads(body)
            with lock:
                scripts.setdefault(order["path"], []).extend(order["replies"])
            return self.reply(204)
        if path == "/__log":
            with lock:
                return self.reply(200, json.dumps(log).encode())
        if path == "/__reset":
            with lock:
                log.clear()
                scripts.clear()
            return self.reply(204)
        arrived = self.arrived if self.arrived is not None else time.time()
        self.arrived = None  # a later request on this connection was read when it was
        with lock:
            log.append({
                "arrived": arrived,
                "method": self.command,
                "path": path,
                "query": url.query,
                "headers": {k: v for k, v in self.headers.items()},
                "body": body.decode("utf-8", "replace"),
            })
            queued = scripts.get(path)
            scripted = queued.pop(0) if queued else None
        if scripted is not None:
            headers = []
            if "location" in scripted:
                headers.append(("Location", scripted["location"]))
            return self.reply(scripted.get("status", 200),
                              scripted.get("body", "").encode(), headers=headers,
                              missing=scripted.get("missing", 0))
        local = os.path.normpath(os.path.join(ROOT, unquote(path).lstrip("/")))
        if not local.startswith(os.path.normpath(ROOT) + os.sep):
            return self.reply(404)
        if os.path.isfile(local + ".json"):
            with open(local + ".json", "rb") as f:
                return self.reply(200, f.read())
        if os.path.isfile(local):
            with open(local, "rb") as f:
                return self.reply(200, f.read(), "application/octet-stream")
        if os.path.isfile(local + ".redirect"):
            with open(local + ".redirect") as f:
                return self.reply(307, headers=[("Location", f.read().strip())])
        return self.reply(404, b'{"error":"Not Found"}')

    do_GET = handle_any
    do_POST = handle_any


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.socket.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
print(server.server_address[1], flush=True)
server.serve_forever()
