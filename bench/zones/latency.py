#!/usr/bin/python3
"""Command-to-zone.state latency of the zone hub, driven by bench/zones/run.sh.

Usage: latency.py PORT LIBRARY_DB [--zones 5] [--controllers 50] [--commands 2000]
                  [--burst 2000] [--processes 5]

Five scripted players each open a zone (player.hello) and then only read; fifty controllers are
connected. Controllers send zone.command messages (play, pause, next, setVolume, round robin over
the zones and the sending controllers), and for each command the driver records when the sender
and when the last of all controllers received a zone.state of that zone.

Every command ends with one zone.state broadcast of its zone and the players never report back, so
the k-th zone.state of a zone that a controller receives answers the k-th command sent to that
zone. In a burst the hub may drop a state that a later command's state of the same zone overtook;
the k-th state then reflects command k or a later one, and the figures are upper bounds (the count
of such folded states is printed).

The controllers are spread over several processes so that decoding fifty copies of each broadcast
does not queue behind one Python event loop: the main process holds the players and the sending
controllers, the others only listen and stamp arrivals with CLOCK_MONOTONIC (time.monotonic_ns is
the same clock in every process). A listener writes one byte to a pipe per zone.state, which is how
the main process knows that everyone has received a command's state in the one-at-a-time mode.
"""

import argparse
import asyncio
import fcntl
import json
import multiprocessing
import os
import sqlite3
import statistics
import sys
import time

import websockets

COMMANDS = ["play", "pause", "next", "setVolume"]
TIMEOUT = 60


def zone_of(text):
    """The zone id of a zone.state message, or None for any other message."""
    if '"zone.state"' not in text:
        return None
    message = json.loads(text)
    if message.get("type") != "zone.state":
        return None
    return message["zone"]["id"]


async def connect(uri):
    ws = await websockets.connect(uri, ping_interval=None, max_size=2 ** 24)
    await ws.recv()  # server.hello
    return ws


async def listen(ws, arrivals, on_state):
    """Stamps every zone.state of `ws` into `arrivals` (zone id, monotonic ns)."""
    try:
        async for text in ws:
            now = time.monotonic_ns()
            zone = zone_of(text)
            if zone is not None:
                arrivals.append((zone, now))
                on_state()
    except websockets.ConnectionClosed:
        pass


def listener_process(uri, count, pipe_fd, ready, stop, results):
    async def run():
        sockets = [await connect(uri) for _ in range(count)]
        arrivals = [[] for _ in sockets]
        tasks = [asyncio.create_task(listen(ws, arrivals[i], lambda: os.write(pipe_fd, b"s")))
                 for i, ws in enumerate(sockets)]
        ready.put(count)
        while not stop.is_set():
            await asyncio.sleep(0.02)
        for ws in sockets:
            await ws.close()
        for task in tasks:
            task.cancel()
        results.put(arrivals)

    asyncio.run(run())


def percentiles(values_ns):
    values = sorted(v / 1e6 for v in values_ns)
    if not values:
        return "no samples"

    def at(p):
        return values[min(len(values) - 1, int(round(p * (len(values) - 1))))]

    return (f"median {statistics.median(values):7.3f}  p90 {at(0.90):7.3f}  "
            f"p99 {at(0.99):7.3f}  max {values[-1]:7.3f} ms")


class Driver:
    def __init__(self, args, uri, tracks, pipe_fd, expected_listeners):
        self.args, self.uri, self.tracks = args, uri, tracks
        self.pipe_fd = pipe_fd
        self.zone_ids = [f"bench-{n + 1}" for n in range(args.zones)]
        self.received = 0       # zone.state arrivals at all controllers
        self.target = None
        self.reached = asyncio.Event()
        self.sent = []          # (zone id, sender index, send ns)
        self.local = []         # arrivals per sending controller
        self.expected_listeners = expected_listeners

    def count(self, n=1):
        self.received += n
        if self.target is not None and self.received >= self.target:
            self.reached.set()

    def read_pipe(self):
        self.count(len(os.read(self.pipe_fd, 65536)))

    async def wait_for(self, target, timeout=TIMEOUT):
        self.target = target
        self.reached.clear()
        if self.received >= target:
            return True
        try:
            await asyncio.wait_for(self.reached.wait(), timeout)
            return True
        except asyncio.TimeoutError:
            return False

    async def setup(self):
        loop = asyncio.get_running_loop()
        loop.add_reader(self.pipe_fd, self.read_pipe)
        self.senders = [await connect(self.uri) for _ in range(self.args.senders)]
        self.local = [[] for _ in self.senders]
        self.tasks = [asyncio.create_task(listen(ws, self.local[i], self.count))
                      for i, ws in enumerate(self.senders)]
        self.players = []
        for zone in self.zone_ids:
            player = await connect(self.uri)
            await player.send(json.dumps({"type": "player.hello", "playerId": zone,
                                          "name": f"Bench {zone}", "kind": "bench",
                                          "capabilities": {"softwareVolume": True}}))
            # Players only drain what they are sent (load, pause, volume, broadcasts).
            self.tasks.append(asyncio.create_task(listen(player, [], lambda: None)))
            self.players.append(player)
        control = self.senders[0]
        for zone in self.zone_ids:
            for command in ({"command": "setRepeat", "repeat": "all"},
                            {"command": "playTracks", "trackIds": self.tracks}):
                await control.send(json.dumps({"type": "zone.command", "zoneId": zone,
                                               **command}))
        await asyncio.sleep(1.0)  # the setup broadcasts settle
        self.begin = time.monotonic_ns()
        self.received = 0

    def message(self, i):
        zone = self.zone_ids[i % len(self.zone_ids)]
        command = COMMANDS[(i // len(self.zone_ids)) % len(COMMANDS)]
        body = {"type": "zone.command", "zoneId": zone, "command": command}
        if command == "setVolume":
            body["volume"] = 20 + i % 60
        return zone, json.dumps(body)

    async def one_at_a_time(self, n):
        controllers = self.args.controllers
        first = len(self.sent)
        start = time.monotonic_ns()
        for i in range(first, first + n):
            zone, text = self.message(i)
            sender = i % len(self.senders)
            before = self.received
            self.sent.append((zone, sender, time.monotonic_ns()))
            await self.senders[sender].send(text)
            if not await self.wait_for(before + controllers):
                print(f"command {i}: timed out waiting for the state", file=sys.stderr)
                break
        return first, len(self.sent), time.monotonic_ns() - start

    async def burst(self, n):
        controllers = self.args.controllers
        first = len(self.sent)
        before = self.received
        start = time.monotonic_ns()
        for i in range(first, first + n):
            zone, text = self.message(i)
            sender = i % len(self.senders)
            self.sent.append((zone, sender, time.monotonic_ns()))
            await self.senders[sender].send(text)
        # The hub may fold the states of a zone's quick succession of commands into the last
        # one, so the burst is over when every state came or nothing more arrives for a second.
        target = before + n * controllers
        while self.received < target:
            seen = self.received
            if await self.wait_for(target, 1.0) or self.received == seen:
                break
        return first, len(self.sent), start

    async def close(self):
        for ws in self.senders + self.players:
            await ws.close()
        for task in self.tasks:
            task.cancel()


def by_zone(arrivals, begin, end):
    """Per zone, the arrival times between `begin` and `end`, in order."""
    out = {}
    for zone, t in arrivals:
        if begin <= t <= end:
            out.setdefault(zone, []).append(t)
    return out


def analyse(label, sent, span, all_arrivals, sender_of, controllers):
    """Latencies of commands sent[span[0]:span[1]]; all_arrivals: per controller, per zone."""
    ordinal = {}
    ordinals = []
    for zone, _, _ in sent:
        ordinals.append(ordinal.get(zone, 0))
        ordinal[zone] = ordinals[-1] + 1
    to_sender, to_all, folded = [], [], 0
    last_arrival = 0
    for i in range(*span):
        zone, sender, t_send = sent[i]
        k = ordinals[i]
        # States of a zone reach every client in the order of its commands, but the hub may drop
        # one that a later command's state has overtaken. The k-th state then reflects command k
        # or a later one, so its arrival bounds command k's latency from above; and the last
        # state always reflects the last command.
        times = []
        for arrivals in all_arrivals:
            seen = arrivals.get(zone, [])
            if seen:
                times.append(seen[min(k, len(seen) - 1)])
        mine = sender_of(sender).get(zone, [])
        if k >= len(mine):
            folded += 1
        if len(times) < controllers or not mine:
            continue
        to_sender.append(mine[min(k, len(mine) - 1)] - t_send)
        to_all.append(max(times) - t_send)
        last_arrival = max(last_arrival, max(times))
    note = f", {folded} states folded into later ones (bounds)" if folded else ""
    print(f"{label}: {span[1] - span[0]} commands{note}")
    print(f"  to the sender:          {percentiles(to_sender)}")
    print(f"  to the last controller: {percentiles(to_all)}")
    return last_arrival


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("db")
    parser.add_argument("--zones", type=int, default=5)
    parser.add_argument("--controllers", type=int, default=50)
    parser.add_argument("--commands", type=int, default=2000)
    parser.add_argument("--burst", type=int, default=2000)
    parser.add_argument("--processes", type=int, default=5)
    parser.add_argument("--senders", type=int, default=10,
                        help="controllers of the main process, which send the commands")
    args = parser.parse_args()
    uri = f"ws://127.0.0.1:{args.port}/ws"

    db = sqlite3.connect(f"file:{args.db}?mode=ro", uri=True)
    tracks = [row[0] for row in db.execute("SELECT id FROM tracks ORDER BY id")]
    db.close()
    if not tracks:
        sys.exit("the catalogue has no tracks")

    listeners = args.controllers - args.senders
    shares = [listeners // args.processes + (1 if p < listeners % args.processes else 0)
              for p in range(args.processes)]
    read_fd, write_fd = os.pipe()
    os.set_blocking(read_fd, False)
    # Room for a whole burst's notes while the main process is busy sending.
    fcntl.fcntl(write_fd, fcntl.F_SETPIPE_SZ, 1 << 20)
    context = multiprocessing.get_context("fork")
    ready, results, stop = context.Queue(), context.Queue(), context.Event()
    processes = [context.Process(target=listener_process,
                                 args=(uri, share, write_fd, ready, stop, results))
                 for share in shares if share > 0]
    for process in processes:
        process.start()
    for _ in processes:
        ready.get(timeout=TIMEOUT)

    async def run():
        driver = Driver(args, uri, tracks, read_fd, listeners)
        await driver.setup()
        print(f"{args.zones} zones, {args.controllers} controllers ({args.senders} sending, "
              f"{listeners} listening in {len(processes)} processes), {len(tracks)} tracks "
              "queued per zone")
        sequential = await driver.one_at_a_time(args.commands)
        burst = await driver.burst(args.burst)
        await asyncio.sleep(0.2)
        driver.end = time.monotonic_ns()  # the players' goodbyes change their zones' states
        await driver.close()
        return driver, sequential, burst

    driver, sequential, burst = asyncio.run(run())
    stop.set()
    remote = []
    for _ in processes:
        remote.extend(results.get(timeout=TIMEOUT))
    for process in processes:
        process.join(TIMEOUT)

    all_arrivals = [by_zone(a, driver.begin, driver.end) for a in driver.local + remote]
    local = [by_zone(a, driver.begin, driver.end) for a in driver.local]
    expected = {}
    for zone, _, _ in driver.sent:
        expected[zone] = expected.get(zone, 0) + 1
    extra = sum(max(0, len(a.get(z, [])) - n) for a in all_arrivals for z, n in expected.items())
    if extra:
        print(f"warning: {extra} zone.state messages beyond one per command", file=sys.stderr)

    first, end, elapsed = sequential
    print()
    analyse("one at a time", driver.sent, (first, end), all_arrivals, lambda s: local[s],
            args.controllers)
    print(f"  {(end - first) / (elapsed / 1e9):.0f} commands/s (each waits for all "
          f"{args.controllers} controllers to have the previous state)")
    first, end, start = burst
    last = analyse(f"burst of {end - first}", driver.sent, (first, end), all_arrivals,
                   lambda s: local[s], args.controllers)
    if last:
        print(f"  {(end - first) / ((last - start) / 1e9):.0f} commands/s (first send to the "
              f"last controller's last state)")


if __name__ == "__main__":
    main()
