#!/usr/bin/env python3
"""Latency of catalogue reads that the reply cache cannot answer: each target is asked once, on
one keep-alive connection, so every reply is computed afresh by SQLite.

    first_calls.py BASE_URL

Prints, for each kind of read, the median, 90th percentile and slowest of its distinct targets in
milliseconds. Used by bench/api/run.sh.
"""
import http.client
import statistics
import sys
import time
import urllib.parse

WORDS = ["love", "night", "blue", "river", "song", "light", "dance", "heart", "rain", "fire",
         "dream", "road", "stone", "moon", "sky", "home", "gold", "winter", "ocean", "city",
         "shadow", "ghost", "dawn", "echo"]


def kinds():
    two = sorted({word[i:i + 2] for word in WORDS for i in range(len(word) - 1)})[:48]
    three = WORDS + [word[:3] for word in WORDS if len(word) > 3]
    return {
        "albums page of 100": [f"/api/albums?limit=100&offset={k * 100}" for k in range(48)],
        "tracks page of 1000": [f"/api/tracks?limit=1000&offset={k * 1000}" for k in range(48)],
        "search, 2 characters": [f"/api/search?q={urllib.parse.quote(t)}" for t in two],
        "search, 3+ characters": [f"/api/search?q={urllib.parse.quote(t)}" for t in three],
    }


def main():
    base = urllib.parse.urlsplit(sys.argv[1])
    connection = http.client.HTTPConnection(base.hostname, base.port)
    print(f"\n{'first call (not kept)':24} {'targets':>8} {'p50':>9} {'p90':>9} {'max':>9}")
    for name, targets in kinds().items():
        times = []
        for target in targets:
            start = time.perf_counter()
            connection.request("GET", target)
            reply = connection.getresponse()
            reply.read()
            times.append((time.perf_counter() - start) * 1000)
            if reply.status != 200:
                sys.exit(f"{target}: status {reply.status}")
        times.sort()
        p90 = times[int(len(times) * 0.9) - 1]
        print(f"{name:24} {len(times):8} {statistics.median(times):7.2f}ms {p90:7.2f}ms "
              f"{times[-1]:7.2f}ms")


main()
