"""A scripted UPnP media renderer for the network tests: it answers SSDP searches on UDP 1900
and serves a device description and SOAP control URLs over HTTP, printing every datagram and
request it receives as one JSON line on standard output. Runs until standard input closes.

Usage: fake_renderer.py [OPTION ...] ADDRESS HTTP_PORT [SPOOFED_LOCATION ...]
Each spoofed location is sent as an extra search answer before the real one. Options:
  --name-latin1=TEXT  the friendlyName, sent in Latin-1 bytes instead of UTF-8
  --name-repeat=N     the friendlyName repeated N times (with --name-latin1's text or the usual)
  --model-repeat=N    the modelName repeated N times
  --devices=N         N renderers on this one address, each with its own location and UDN
"""
import base64
import http.server
import json
import socket
import struct
import sys
import threading

OPTIONS = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--"))
ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
ADDRESS = ARGS[0]
PORT = int(ARGS[1])
SPOOFED = ARGS[2:]
LOCATION = f"http://{ADDRESS}:{PORT}/desc.xml"
DEVICES = int(OPTIONS.get("devices", "1"))
# Device 0 is the usual one; the others are /desc1.xml ... with UDNs fake-renderer-1-1 ...
LOCATIONS = [LOCATION] + [f"http://{ADDRESS}:{PORT}/desc{i}.xml" for i in range(1, DEVICES)]
NAME_ENCODING = "latin-1" if "name-latin1" in OPTIONS else "utf-8"
NAME = OPTIONS.get("name-latin1", "Fake &amp; Renderer") * int(OPTIONS.get("name-repeat", "1"))
MODEL = "Scripted" * int(OPTIONS.get("model-repeat", "1"))
LOCK = threading.Lock()


def emit(record):
    with LOCK:
        print(json.dumps(record), flush=True)


DESCRIPTION = """<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0"><device>
<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>
<friendlyName>{name}</friendlyName><manufacturer>Quillet Tests</manufacturer>
<modelName>{model}</modelName><UDN>uuid:fake-renderer-1{suffix}</UDN>
<serviceList>
<service><serviceType>urn:schemas-upnp-org:service:ConnectionManager:1</serviceType>
<controlURL>/cm</controlURL></service>
<service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>
<controlURL>avt</controlURL></service>
<service><serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>
<controlURL>/rc</controlURL></service>
</serviceList></device></root>"""


def description(path):
    """The description bytes served at `path`, or None for an unknown path."""
    for i, location in enumerate(LOCATIONS):
        if location == f"http://{ADDRESS}:{PORT}{path}":
            text = DESCRIPTION.replace("{suffix}", f"-{i}" if i else "").replace("{model}", MODEL)
            head, tail = text.split("{name}")
            return head.encode() + NAME.encode(NAME_ENCODING) + tail.encode()
    return None

REPLIES = {
    "GetProtocolInfo": "<Source></Source><Sink>http-get:*:audio/x-flac:*,http-get:*:audio/wav:*</Sink>",
    "GetTransportInfo": "<CurrentTransportState>STOPPED</CurrentTransportState>",
    "GetPositionInfo": "<RelTime>0:00:00</RelTime><TrackURI></TrackURI>",
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        self.send_header("Content-Type", 'text/xml; charset="utf-8"')
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        emit({"http": "GET", "path": self.path})
        body = description(self.path)
        self.reply(404 if body is None else 200, body or b"")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        soap_action = self.headers.get("SOAPACTION", "")
        emit({"http": "POST", "path": self.path, "soapaction": soap_action,
              "contentType": self.headers.get("Content-Type", ""), "body": body})
        action = soap_action.strip('"').split("#")[-1]
        inner = REPLIES.get(action, "")
        self.reply(200, '<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/'
                   f'soap/envelope/"><s:Body><u:{action}Response>{inner}</u:{action}Response>'
                   "</s:Body></s:Envelope>")


def serve_ssdp():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("0.0.0.0", 1900))
    group = struct.pack("4s4s", socket.inet_aton("239.255.255.250"), socket.inet_aton(ADDRESS))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, group)
    while True:
        data, source = sock.recvfrom(4096)
        emit({"ssdp": base64.b64encode(data).decode(), "from": source[0]})
        for location in SPOOFED + LOCATIONS:
            answer = ("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n"
                      f"LOCATION: {location}\r\nSERVER: Linux UPnP/1.0 Fake/1\r\n"
                      "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
                      "USN: uuid:fake-renderer-1::urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n")
            sock.sendto(answer.encode(), source)


server = http.server.ThreadingHTTPServer((ADDRESS, PORT), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
threading.Thread(target=serve_ssdp, daemon=True).start()
emit({"ready": True})
sys.stdin.read()
