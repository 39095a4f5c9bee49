"""Resolves one _quillet._tcp service over mDNS and prints what it found as JSON.

Usage: resolve_service.py INSTANCE [TIMEOUT_SECONDS]
Prints {"found": false} when the service did not answer in time.
"""
import json
import socket
import sys
import time

from zeroconf import ServiceInfo, Zeroconf

SERVICE_TYPE = "_quillet._tcp.local."


def txt_items(raw):
    """The TXT strings in the order they are on the wire."""
    items, at = [], 0
    while at < len(raw):
        length = raw[at]
        items.append(raw[at + 1 : at + 1 + length].decode("utf-8", "replace"))
        at += 1 + length
    return items


def main():
    instance = sys.argv[1]
    deadline = time.monotonic() + float(sys.argv[2] if len(sys.argv) > 2 else 20)
    zc = Zeroconf()
    try:
        while time.monotonic() < deadline:
            info = ServiceInfo(SERVICE_TYPE, f"{instance}.{SERVICE_TYPE}")
            if info.request(zc, 3000) and info.addresses:
                print(json.dumps({
                    "found": True,
                    "name": info.name,
                    "server": info.server,
                    "port": info.port,
                    "txt": txt_items(info.text or b""),
                    "addresses": sorted(socket.inet_ntoa(a) for a in info.addresses),
                }))
                return
        print(json.dumps({"found": False}))
    finally:
        zc.close()


main()
