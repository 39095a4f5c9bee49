#!/usr/bin/python3
"""The zones and the player protocol against the real quillet-server on 127.0.0.1.

Real peers: WebSocket clients (python3-websockets) acting as a player and as controllers, plain
HTTP for the zone endpoints and the upgrade refusals, the sqlite3 module reading the catalogue.

Usage: zones_e2e_test.py /path/to/quillet-server [unittest options]
"""

import asyncio
import http.client
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import weakref

import mutagen.flac
import websockets

SERVER = None
TIMEOUT = 10


def make_album(folder):
    """Two short FLAC tracks of one album, tagged with metaflac."""
    os.makedirs(folder, exist_ok=True)
    for number, (title, seconds) in enumerate([("First", 3), ("Second", 2)], start=1):
        path = os.path.join(folder, f"{number:02d} {title}.flac")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                        str(seconds), "sine", str(300 * number)], check=True)
        subprocess.run(["metaflac", f"--set-tag=TITLE={title}", "--set-tag=ARTIST=Tester",
                        "--set-tag=ALBUM=Two", "--set-tag=ALBUMARTIST=Tester",
                        f"--set-tag=TRACKNUMBER={number}", path], check=True)


def make_track_with_long_title(folder, size):
    """One short FLAC track whose title has `size` bytes, so that each player.load for it is as
    large; tagged with mutagen, as metaflac takes no tag that long."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "long.flac")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "1",
                    "sine", "500"], check=True)
    tagged = mutagen.flac.FLAC(path)
    tagged["TITLE"] = "L" * size
    tagged["ARTIST"] = "Tester"
    tagged["ALBUM"] = "Long"
    tagged.save()


class Server:
    """One quillet-server process with its own data folder; the port is read from its log."""

    def __init__(self, data, music, extra_env=None):
        self.data, self.music = data, music
        self.log_path = os.path.join(os.path.dirname(data), f"server-{time.time_ns()}.log")
        env = dict(os.environ, QUILLET_DATA_DIR=data, QUILLET_MUSIC_DIR=music,
                   QUILLET_BIND="127.0.0.1", QUILLET_PORT="0", QUILLET_BONJOUR="0",
                   QUILLET_NAME="Test")
        env.update(extra_env or {})
        self.log = open(self.log_path, "w+")
        self.process = subprocess.Popen([SERVER], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.port = None
        deadline = time.time() + TIMEOUT
        while self.port is None and time.time() < deadline:
            found = re.search(r"listening addr=127\.0\.0\.1:(\d+)", self.text())
            if found:
                self.port = int(found.group(1))
            elif self.process.poll() is not None:
                raise RuntimeError("server ended: " + self.text())
            else:
                time.sleep(0.05)
        if self.port is None:
            raise RuntimeError("server did not start: " + self.text())

    def text(self):
        with open(self.log_path) as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(TIMEOUT)
        self.log.close()

    def http(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=TIMEOUT)
        connection.request(method, path, body=body, headers=headers or {})
        reply = connection.getresponse()
        data = reply.read()
        connection.close()
        return reply.status, dict(reply.getheaders()), data

    def json(self, method, path, body=None):
        headers = {"Content-Type": "application/json"} if body is not None else {}
        status, _, data = self.http(method, path, json.dumps(body) if body is not None else None,
                                    headers)
        return status, json.loads(data) if data else None

    def wait_for_tracks(self, count):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            status, info = self.json("GET", "/api/info")
            if status == 200 and info["trackCount"] == count and not info["scanning"]:
                return
            time.sleep(0.1)
        raise RuntimeError("scan did not finish")

    def track_ids(self):
        db = sqlite3.connect(f"file:{os.path.join(self.data, 'library.db')}?mode=ro", uri=True)
        rows = db.execute("SELECT id FROM tracks ORDER BY track_no").fetchall()
        db.close()
        return [row[0] for row in rows]

    def uri(self):
        return f"ws://127.0.0.1:{self.port}/ws"

    def rss(self):
        """The server's resident memory in bytes."""
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
        raise RuntimeError("no VmRSS")


# Messages read while waiting for another type, per connection, in arrival order. A session
# interleaves its player's messages with the broadcasts, so their relative order is not fixed.
# Keyed by the connection itself: an id() could be reused by a later connection and hand it the
# messages of one that is gone.
BACKLOG = weakref.WeakKeyDictionary()


async def receive(ws, wanted=None):
    """The next message (of type `wanted`; the others are kept for later calls)."""
    backlog = BACKLOG.setdefault(ws, [])
    for i, message in enumerate(backlog):
        if wanted is None or message["type"] == wanted:
            return backlog.pop(i)
    while True:
        message = json.loads(await asyncio.wait_for(ws.recv(), TIMEOUT))
        if wanted is None or message["type"] == wanted:
            return message
        backlog.append(message)


async def nothing_more(ws, seconds=0.3):
    try:
        text = await asyncio.wait_for(ws.recv(), seconds)
    except asyncio.TimeoutError:
        return None
    return json.loads(text)


async def messages_until(ws, done, seconds=90):
    """The messages of a client that reads again after it stalled the server, up to the first for
    which `done` holds (or until `seconds` have passed). After such a stall the kernel may hold the
    server's bytes back for seconds (retransmission back-off), so a pause is no sign of the end."""
    loop = asyncio.get_running_loop()
    deadline = loop.time() + seconds
    messages = []
    while (left := deadline - loop.time()) > 0:
        message = await nothing_more(ws, left)
        if message is None:
            break
        messages.append(message)
        if done(message):
            break
    return messages


async def player_messages(ws, seconds=0.5):
    """The player commands among the messages of the next moments."""
    found = []
    while True:
        message = await nothing_more(ws, seconds)
        if message is None:
            return found
        if message["type"].startswith("player."):
            found.append(message)


async def connect(server, **options):
    ws = await websockets.connect(server.uri(), ping_interval=None, **options)
    hello = await receive(ws)
    return ws, hello


async def send(ws, **message):
    await ws.send(json.dumps(message))


async def connect_without_reading(server):
    """A client that reads nothing: a fixed receive buffer (no autotuning), one message held at
    most and a tiny read limit. The server's writes to it stall once the buffers are full.

    The advertised window is clamped well below the buffer. Otherwise the kernel can offer more
    window than the full buffer holds, drop what arrives, and leave the server's side in
    retransmission back-off for seconds after the client reads again. Clamped, the full window
    closes to zero and reopens as soon as the client reads."""
    raw = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 256 * 1024)
    raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_WINDOW_CLAMP, 128 * 1024)
    raw.connect(("127.0.0.1", server.port))
    raw.setblocking(False)
    ws = await websockets.connect(server.uri(), sock=raw, max_queue=1, read_limit=1024,
                                  max_size=2 ** 24, ping_interval=None)
    return ws


MiB = 1024 * 1024


class ZonesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=os.environ.get("QUILLET_TEST_TMP"))
        self.music = os.path.join(self.folder, "music")
        self.data = os.path.join(self.folder, "data")
        make_album(os.path.join(self.music, "Two"))
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
            if os.environ.get("QUILLET_SHOW_LOG"):
                print(server.text())
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, **env):
        server = Server(self.data, self.music, env)
        self.servers.append(server)
        server.wait_for_tracks(2)
        return server

    def run_async(self, coroutine, seconds=60):
        asyncio.run(asyncio.wait_for(coroutine, seconds))

    def test_player_and_controller(self):
        server = self.start()
        first, second = server.track_ids()

        async def scenario():
            controller, hello = await connect(server)
            self.assertEqual(hello, {"type": "server.hello", "apiVersion": 1, "zones": []})
            player, _ = await connect(server)
            await send(player, type="player.hello", playerId="mac-test", name="Desk", kind="mac",
                       capabilities={"softwareVolume": True, "maxSampleRate": 96000})
            for ws in (controller, player):
                state = (await receive(ws, "zone.state"))["zone"]
                self.assertEqual((state["id"], state["name"], state["playerOnline"],
                                  state["state"], state["queueLength"]),
                                 ("mac-test", "Desk", True, "stopped", 0))

            await send(controller, type="zone.command", zoneId="mac-test", command="playTracks",
                       trackIds=[first, second])
            load = await receive(player, "player.load")
            self.assertEqual((load["url"], load["startMs"], load["play"], load["track"]["id"]),
                             (f"/api/stream/{first}", 0, True, first))
            for ws in (controller, player):
                changed = await receive(ws, "queue.changed")
                self.assertEqual(changed, {"type": "queue.changed", "zoneId": "mac-test",
                                           "version": 2})
                state = (await receive(ws, "zone.state"))["zone"]
                self.assertEqual((state["state"], state["currentIndex"], state["queueLength"],
                                  state["currentTrack"]["title"]), ("buffering", 0, 2, "First"))

            await send(player, type="player.state", state="playing", trackId=first,
                       positionMs=1200, volume=50, signalPath={"output": "ALSA", "bits": 16})
            state = (await receive(controller, "zone.state"))["zone"]
            self.assertEqual((state["state"], state["positionMs"], state["volume"],
                              state["signalPath"]), ("playing", 1200, 50.0,
                                                     {"bits": 16, "output": "ALSA"}))
            await send(player, type="player.needNext", trackId=first)
            preload = await receive(player, "player.preload")
            self.assertEqual((preload["url"], preload["track"]["id"]),
                             (f"/api/stream/{second}", second))
            for command, expected in [({"command": "seek", "positionMs": 1500},
                                       {"type": "player.seek", "positionMs": 1500}),
                                      ({"command": "setVolume", "volume": 35.5},
                                       {"type": "player.volume", "volume": 35.5}),
                                      ({"command": "pause"}, {"type": "player.pause"}),
                                      ({"command": "stop"}, {"type": "player.stop"})]:
                await send(controller, type="zone.command", zoneId="mac-test", **command)
                self.assertEqual(await receive(player, expected["type"]), expected)
            await controller.close()
            await player.close()

        self.run_async(scenario())
        # The play of the first track was recorded when it stopped (1500 of 3000 ms).
        db = sqlite3.connect(os.path.join(self.data, "library.db"))
        rows = db.execute("SELECT track_id, zone_id, round(completion, 2) FROM play_history")
        self.assertEqual(rows.fetchall(), [(first, "mac-test", 0.5)])
        db.close()

    def test_error_replies_keep_the_session_open(self):
        server = self.start()

        async def scenario():
            ws, _ = await connect(server)
            cases = [
                ("{", "bad message: EOF while parsing an object at line 1 column 1"),
                ('{"type":true}',
                 "bad message: invalid type: boolean `true`, expected variant identifier at "
                 "line 1 column 12"),
                ('["zone.command","z"]',
                 "bad message: invalid type: sequence, expected struct variant "
                 "ClientMessage::ZoneCommand"),
                ('{"type":"player.hello","playerId":"p","name":"n","kind":"k",'
                 '"capabilities":"x"}',
                 'bad message: invalid type: string "x", expected struct PlayerCapabilities'),
                ('{"type":"player.needNext","trackId":1.0}',
                 "bad message: invalid type: floating point `1.0`, expected i64"),
                ('{"type":"player.state","state":"playing","positionMs":0,"signalPath":' +
                 "[" * 200 + "]" * 200 + "}",
                 "bad message: recursion limit exceeded at line 1 column 196"),
                ('{"type":"player.state","state":"playing","positionMs":5}',
                 "send player.hello first"),
                ('{"type":"zone.command","zoneId":"nope","command":"play"}',
                 "unknown zone nope"),
                ('{"type":"zone.command","zoneId":"nope","command":"jumpTo","index":-9}',
                 "unknown zone nope"),
            ]
            for text, error in cases:
                await ws.send(text)
                self.assertEqual(await receive(ws, "error"), {"type": "error", "message": error},
                                 text)
            # Binary frames are ignored and pings answered.
            await ws.send(b"\x00\x01")
            pong = await ws.ping()
            await asyncio.wait_for(pong, TIMEOUT)
            self.assertIsNone(await nothing_more(ws))
            await ws.close()

        self.run_async(scenario())

    def test_out_of_range_values_from_clients(self):
        server = self.start()
        first, second = server.track_ids()

        async def scenario():
            player, _ = await connect(server)
            await send(player, type="player.hello", playerId="p", name="P", kind="mac")
            await receive(player, "zone.state")
            await send(player, type="zone.command", zoneId="p", command="playTracks",
                       trackIds=[first, second], startIndex=-(2 ** 63))
            self.assertEqual((await receive(player, "player.load"))["track"]["id"], first)
            for command in [{"command": "jumpTo", "index": 2 ** 63 - 1},
                            {"command": "jumpTo", "index": -1},
                            {"command": "remove", "positions": [-(2 ** 63), 2 ** 63 - 1]},
                            {"command": "move", "from": -1, "to": 2 ** 63 - 1},
                            {"command": "seek", "positionMs": -(2 ** 63)},
                            {"command": "setVolume", "volume": 1e308}]:
                await send(player, type="zone.command", zoneId="p", **command)
            await send(player, type="player.state", state="playing", positionMs=-5)
            self.assertEqual(await receive(player, "player.seek"),
                             {"type": "player.seek", "positionMs": 0})
            self.assertEqual(await receive(player, "player.volume"),
                             {"type": "player.volume", "volume": 100.0})
            status, zone = server.json("GET", "/api/zones/p")
            self.assertEqual((status, zone["queueLength"], zone["currentIndex"],
                              zone["positionMs"]), (200, 2, 0, 0))
            await player.close()

        self.run_async(scenario())

    def test_long_player_names_are_cut(self):
        server = self.start()
        sent = "\u00e9" * (128 * 1024)  # 256 KiB in UTF-8
        kept = "\u00e9" * 200

        async def scenario():
            player, _ = await connect(server)
            await send(player, type="player.hello", playerId="p", name=sent, kind="mac")
            self.assertEqual((await receive(player, "zone.state"))["zone"]["name"], kept)
            newcomer, hello = await connect(server)
            self.assertEqual([zone["name"] for zone in hello["zones"]], [kept])
            self.assertEqual([zone["name"] for zone in server.json("GET", "/api/zones")[1]],
                             [kept])
            await newcomer.close()
            await player.close()

        self.run_async(scenario())
        server.stop()
        db = sqlite3.connect(os.path.join(self.data, "library.db"))
        self.assertEqual(db.execute("SELECT name FROM zones").fetchall(), [(kept,)])
        self.assertEqual(db.execute("SELECT name FROM players").fetchall(), [(kept,)])
        db.close()

    def test_upgrade_refusals(self):
        server = self.start()
        good = {"Connection": "Upgrade", "Upgrade": "websocket",
                "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version": "13"}
        cases = [
            ({"Connection": "keep-alive"}, 400, "Connection header did not include 'upgrade'"),
            ({"Upgrade": "h2c"}, 400, "`Upgrade` header did not include 'websocket'"),
            ({"Sec-WebSocket-Key": None}, 400, "`Sec-WebSocket-Key` header missing"),
            ({"Sec-WebSocket-Version": "8"}, 400,
             "`Sec-WebSocket-Version` header did not include '13'"),
            ({"Origin": "https://evil.example"}, 403,
             "WebSocket connections from another origin are refused"),
        ]
        for change, status, text in cases:
            headers = dict(good)
            for key, value in change.items():
                if value is None:
                    headers.pop(key)
                else:
                    headers[key] = value
            got_status, got_headers, body = server.http("GET", "/ws", headers=headers)
            self.assertEqual((got_status, body.decode()), (status, text), change)
            self.assertTrue(got_headers["Content-Type"].startswith("text/plain"))

        async def same_origin():
            ws, hello = await connect(server, origin=f"http://127.0.0.1:{server.port}")
            self.assertEqual(hello["type"], "server.hello")
            await ws.close()

        self.run_async(same_origin())

    def test_a_client_that_stops_reading_is_skipped(self):
        server = self.start(SPDLOG_LEVEL="debug")
        # Enough signal paths of nearly the largest size to fill the buffers and the subscription.
        reports = 1200
        big = {"stage": "x" * 16_000}

        async def scenario():
            slow = await connect_without_reading(server)
            fast, _ = await connect(server, max_size=2 ** 24)
            player, _ = await connect(server, max_size=2 ** 24)
            await send(player, type="player.hello", playerId="p", name="P", kind="mac")
            await receive(fast, "zone.state")
            # A client that keeps reading gets every broadcast.
            for i in range(reports):
                await send(player, type="player.state", state="paused", positionMs=i,
                           signalPath=big)
                state = (await receive(fast, "zone.state"))["zone"]
                self.assertEqual((state["positionMs"], state["signalPath"] == big), (i, True))
            # The slow client reads again: it lost the oldest and goes on with what was held.
            def report(message):
                if message["type"] == "zone.state" and message["zone"]["signalPath"] == big:
                    return message["zone"]["positionMs"]
                return None

            positions = [report(m) for m in await messages_until(
                slow, lambda m: report(m) == reports - 1)]
            positions = [p for p in positions if p is not None]
            self.assertLess(len(positions), reports)
            self.assertEqual(positions[-1:], [reports - 1])
            for ws in (slow, fast, player):
                await ws.close()

        self.run_async(scenario(), 240)
        self.assertRegex(server.text(), r"debug quillet_api::ws: ws client lagged n=\d+")

    def test_error_replies_wait_for_the_client_to_read_them(self):
        server = self.start()
        # Each of these is answered with an error that quotes the 1 MiB string.
        frame = json.dumps({"type": "player.hello", "playerId": "p", "name": "n", "kind": "k",
                            "capabilities": "c" * MiB})
        expected = ('bad message: invalid type: string "' + "c" * MiB +
                    '", expected struct PlayerCapabilities')
        frames = 150

        async def scenario():
            ws = await connect_without_reading(server)
            before = server.rss()
            sent = 0
            for _ in range(frames):
                try:
                    await asyncio.wait_for(ws.send(frame), 2)
                except asyncio.TimeoutError:
                    break  # the server no longer reads: the frames wait in the client
                sent += 1
            grown = server.rss() - before
            self.assertLess(sent, frames)
            self.assertLess(grown, 64 * MiB)
            # The other clients are served meanwhile.
            other, hello = await connect(server)
            self.assertEqual(hello["type"], "server.hello")
            await other.close()
            # Reading again, the client gets every reply in turn, and the session goes on. (The
            # frames still held in the client go out as the server reads again.)
            sending = asyncio.ensure_future(send(ws, type="zone.command", zoneId="nope",
                                                 command="play"))
            replies = 0
            while True:
                message = json.loads(await asyncio.wait_for(ws.recv(), TIMEOUT))
                if message["type"] != "error":
                    continue
                if message["message"] == "unknown zone nope":
                    break
                self.assertEqual(message["message"], expected)
                replies += 1
            self.assertGreaterEqual(replies, sent)
            await sending
            await ws.close()

        self.run_async(scenario())

    def test_a_player_that_stops_reading_loses_its_oldest_commands(self):
        make_track_with_long_title(os.path.join(self.music, "Long"), 100_000)
        server = Server(self.data, self.music, {"SPDLOG_LEVEL": "debug"})
        self.servers.append(server)
        server.wait_for_tracks(3)
        db = sqlite3.connect(f"file:{os.path.join(self.data, 'library.db')}?mode=ro", uri=True)
        (long_track,) = db.execute("SELECT id FROM tracks WHERE length(title) > 1000").fetchone()
        db.close()
        commands = 600

        async def scenario():
            player = await connect_without_reading(server)
            await send(player, type="player.hello", playerId="p", name="P", kind="mac")
            while server.json("GET", "/api/zones/p")[0] != 200:
                await asyncio.sleep(0.05)
            # Each round sends the player a large load, which fills the buffers, and a seek that
            # tells the rounds apart. The commands go over HTTP: no other client reads broadcasts.
            for i in range(commands):
                for command in ({"command": "playTracks", "trackIds": [long_track]},
                                {"command": "seek", "positionMs": i + 1}):
                    status, _ = server.json("POST", "/api/zones/p/command", command)
                    self.assertEqual(status, 200)
            messages = await messages_until(
                player, lambda m: m["type"] == "player.seek" and m["positionMs"] == commands)
            seeks = [m["positionMs"] for m in messages if m["type"] == "player.seek"]
            # The oldest were lost; what came is in order and ends with the newest.
            self.assertLess(len(seeks), commands)
            self.assertEqual(seeks, sorted(seeks))
            self.assertEqual(seeks[-1:], [commands])
            await player.close()

        self.run_async(scenario(), 240)
        self.assertRegex(server.text(), r"debug quillet_api::ws: ws client lagged n=\d+")

    def test_messages_for_a_closed_connection_are_dropped(self):
        make_track_with_long_title(os.path.join(self.music, "Long"), 100_000)
        server = Server(self.data, self.music)
        self.servers.append(server)
        server.wait_for_tracks(3)
        db = sqlite3.connect(f"file:{os.path.join(self.data, 'library.db')}?mode=ro", uri=True)
        (long_track,) = db.execute("SELECT id FROM tracks WHERE length(title) > 1000").fetchone()
        db.close()

        async def scenario():
            # A connection that said hello twice leaves its first player registered when it ends.
            ws, _ = await connect(server)
            await send(ws, type="player.hello", playerId="first", name="First", kind="mac")
            await send(ws, type="player.hello", playerId="second", name="Second", kind="mac")
            await receive(ws, "zone.state")
            await receive(ws, "zone.state")
            await ws.close()
            self.assertTrue(server.json("GET", "/api/zones/first")[1]["playerOnline"])

        self.run_async(scenario())
        before = server.rss()
        for _ in range(400):  # 400 loads of about 100 KB each, for a connection that is gone
            status, _ = server.json("POST", "/api/zones/first/command",
                                    {"command": "playTracks", "trackIds": [long_track]})
            self.assertEqual(status, 200)
        self.assertLess(server.rss() - before, 16 * MiB)

    def test_player_ids_kinds_and_signal_paths_are_bounded(self):
        server = self.start()
        longest_id = "\u00e9" * 200  # 200 characters, 400 bytes
        largest_path = {"stage": "x" * (16 * 1024 - len('{"stage":""}'))}

        async def scenario():
            ws, _ = await connect(server)
            # An id is refused whole, never cut: a cut id would be another player's.
            await send(ws, type="player.hello", playerId="i" * 201, name="N", kind="mac")
            self.assertEqual(await receive(ws, "error"), {
                "type": "error", "message": "bad message: playerId longer than 200 characters"})
            await send(ws, type="player.state", state="playing", positionMs=1)
            self.assertEqual(await receive(ws, "error"), {"type": "error",
                                                 "message": "send player.hello first"})
            self.assertEqual(server.json("GET", "/api/zones"), (200, []))

            # A kind is kept as a name is: its first 200 characters.
            await send(ws, type="player.hello", playerId=longest_id, name="N",
                       kind="k" * 300_000)
            self.assertEqual((await receive(ws, "zone.state"))["zone"]["id"], longest_id)

            # The largest signal path is passed on; one byte more refuses the whole report.
            await send(ws, type="player.state", state="playing", positionMs=5,
                       signalPath=largest_path)
            state = (await receive(ws, "zone.state"))["zone"]
            self.assertEqual((state["positionMs"], state["signalPath"]), (5, largest_path))
            await send(ws, type="player.state", state="paused", positionMs=9,
                       signalPath={"stage": largest_path["stage"] + "x"})
            self.assertEqual(await receive(ws, "error"), {
                "type": "error", "message": "bad message: signalPath longer than 16384 bytes"})
            _, zone = server.json("GET", "/api/zones/" + urllib.parse.quote(longest_id))
            self.assertEqual((zone["state"], zone["positionMs"]), ("playing", 5))
            await ws.close()

        self.run_async(scenario())
        server.stop()
        db = sqlite3.connect(os.path.join(self.data, "library.db"))
        self.assertEqual(db.execute("SELECT id, kind FROM players").fetchall(),
                         [(longest_id, "k" * 200)])
        db.close()

    def test_logged_client_texts_are_escaped_and_cut(self):
        server = self.start()
        forged = "ok\n2026-01-01T00:00:00.000 error forged: injected \x1b[2J\x1b[31m"
        message = (forged * (20 * MiB // len(forged) + 1))[:20 * MiB]
        text = json.dumps({"type": "player.error", "message": message})

        async def scenario():
            ws, _ = await connect(server)
            await send(ws, type="player.hello", playerId="p\n\x1b[31mq", name="N", kind="mac")
            await receive(ws, "zone.state")
            # Sent in fragments: one frame may hold at most 16 MiB.
            await ws.send([text[i:i + 4 * MiB] for i in range(0, len(text), 4 * MiB)])
            await send(ws, type="zone.command", zoneId="nope", command="play")
            self.assertEqual(await receive(ws, "error"),
                             {"type": "error", "message": "unknown zone nope"})
            await ws.close()

        self.run_async(scenario())
        log = server.text()
        self.assertFalse("\x1b" in log, "a raw escape character in the log")
        self.assertIsNone(re.search(r"(?m)^2026-01-01T00:00:00.000 error forged", log),
                          "a forged log line")
        self.assertIn("player connected player_id=p\\n\\x1b[31mq name=N kind=mac\n", log)
        (line,) = [line for line in log.splitlines() if "player error" in line]
        self.assertLess(len(line), 8 * 1024)
        self.assertIn(" player error player_id=p\\n\\x1b[31mq track_id=none "
                      "message=ok\\n2026-01-01T00:00:00.000 error forged: injected "
                      "\\x1b[2J\\x1b[31mok\\n", line)
        self.assertTrue(line.endswith(f" ... ({20 * MiB} bytes)"), line[-100:])

    def test_zone_endpoints_and_restart(self):
        server = self.start()
        first, second = server.track_ids()
        self.assertEqual(server.json("GET", "/api/zones"), (200, []))
        self.assertEqual(server.json("GET", "/api/zones/nope"), (404, {"error": "zone not found"}))
        self.assertEqual(server.json("GET", "/api/zones/nope/queue"),
                         (404, {"error": "zone not found"}))
        self.assertEqual(server.json("POST", "/api/zones/nope/command", {"command": "play"}),
                         (404, {"error": "zone not found"}))

        async def player_session():
            player, _ = await connect(server)
            await send(player, type="player.hello", playerId="mac-A", name="Kitchen", kind="mac")
            await receive(player, "zone.state")
            status, zone = server.json("POST", "/api/zones/mac-A/command",
                                       {"command": "playTracks", "trackIds": [second, first, second]})
            self.assertEqual((status, zone["queueLength"], zone["state"]), (200, 3, "buffering"))
            await receive(player, "player.load")
            status, zone = server.json("POST", "/api/zones/mac-A/command",
                                       {"command": "setShuffle", "shuffle": True})
            self.assertEqual((status, zone["shuffle"]), (200, True))
            await send(player, type="zone.command", zoneId="mac-A", command="jumpTo", index=2)
            await receive(player, "player.load")
            await send(player, type="player.state", state="playing",
                       trackId=server.json("GET", "/api/zones/mac-A")[1]["currentTrack"]["id"],
                       positionMs=4000)
            await asyncio.sleep(0.2)
            await player.close()

        self.run_async(player_session())
        self.assertEqual(server.json("GET", "/api/zones/mac-a")[0], 404)
        status, queue = server.json("GET", "/api/zones/mac-A/queue")
        self.assertEqual((status, queue["zoneId"], len(queue["items"]), queue["currentIndex"]),
                         (200, "mac-A", 3, 2))
        self.assertEqual([item["position"] for item in queue["items"]], [0, 1, 2])
        # Framework refusals come before the hub.
        status, _, body = server.http("POST", "/api/zones/mac-A/command", '{"command":"play"}',
                                      {"Content-Type": "text/plain"})
        self.assertEqual(status, 415)
        status, _, body = server.http("POST", "/api/zones/mac-A/command", '{"command":"fly"}',
                                      {"Content-Type": "application/json"})
        self.assertEqual(status, 422)
        self.assertIn(b"unknown variant `fly`", body)

        server.stop()
        db = sqlite3.connect(os.path.join(self.data, "library.db"))
        row = db.execute("SELECT name, current_index, position_ms, shuffle, repeat FROM zones "
                         "WHERE id = 'mac-A'").fetchone()
        self.assertEqual(row, ("Kitchen", 2, 4000, 1, "off"))
        self.assertEqual(db.execute("SELECT count(*) FROM queue_items WHERE zone_id = 'mac-A' "
                                    "AND original_position IS NOT NULL").fetchone(), (3,))
        db.close()

        restarted = self.start()

        async def after_restart():
            controller, hello = await connect(restarted)
            (zone,) = hello["zones"]
            self.assertEqual((zone["id"], zone["playerOnline"], zone["state"], zone["queueLength"],
                              zone["currentIndex"], zone["positionMs"], zone["shuffle"],
                              zone["queueVersion"]),
                             ("mac-A", False, "stopped", 3, 2, 4000, True, 1))
            player, _ = await connect(restarted)
            await send(player, type="player.hello", playerId="mac-A", name="Kitchen 2",
                       kind="mac")
            state = (await receive(controller, "zone.state"))["zone"]
            self.assertEqual((state["name"], state["playerOnline"], state["queueLength"]),
                             ("Kitchen 2", True, 3))
            self.assertEqual(await player_messages(player), [])  # no player.load on reconnect
            await send(controller, type="zone.command", zoneId="mac-A", command="play")
            load = await receive(player, "player.load")
            self.assertEqual(load["startMs"], 4000)
            await player.close()
            while state["playerOnline"]:
                state = (await receive(controller, "zone.state"))["zone"]
            self.assertEqual(state["state"], "stopped")
            await controller.close()

        self.run_async(after_restart())

    def test_a_stored_name_that_is_not_utf8_serves_again(self):
        """A renderer named in Latin-1 ("K\\xfcche"), stored by a server that took the bytes as
        they came: after a restart every reply is UTF-8 and clients get server.hello."""
        server = self.start()
        server.stop()
        db = sqlite3.connect(os.path.join(self.data, "library.db"))
        db.execute("INSERT INTO zones (id, name, player_id) VALUES "
                   "('upnp-kitchen', CAST(X'4BFC636865' AS TEXT), 'upnp-kitchen')")
        db.commit()
        db.close()
        restarted = self.start()
        status, _, body = restarted.http("GET", "/api/zones")
        self.assertEqual(status, 200)
        (zone,) = json.loads(body.decode("utf-8"))
        self.assertEqual(zone["name"], "K\ufffdche")

        async def hello():
            controller, hello = await connect(restarted)
            self.assertEqual(hello["type"], "server.hello")
            self.assertEqual([z["name"] for z in hello["zones"]], ["K\ufffdche"])
            await controller.close()

        self.run_async(hello())

    def test_album_plays_through_and_records_plays(self):
        server = self.start()
        first, second = server.track_ids()

        async def scenario():
            player, _ = await connect(server)
            await send(player, type="player.hello", playerId="p", name="P", kind="mac")
            await send(player, type="zone.command", zoneId="p", command="playTracks",
                       trackIds=[first, second])
            for expected in (first, second):
                load = await receive(player, "player.load")
                self.assertEqual(load["track"]["id"], expected)
                status, headers, body = server.http("GET", load["url"])
                self.assertEqual(status, 200)
                self.assertEqual(body[:4], b"fLaC")
                await send(player, type="player.trackEnded", trackId=expected)
            self.assertEqual(await receive(player, "player.stop"), {"type": "player.stop"})
            await player.close()

        self.run_async(scenario())
        db = sqlite3.connect(os.path.join(self.data, "library.db"))
        self.assertEqual(db.execute("SELECT track_id, completion FROM play_history ORDER BY id")
                         .fetchall(), [(first, 1.0), (second, 1.0)])
        db.close()


if __name__ == "__main__":
    SERVER = sys.argv.pop(1)
    unittest.main()
