#!/usr/bin/python3
"""The feed and recommendation routes and autoplay's radio picks against the real quillet-server.

Real peers: plain HTTP for the routes, WebSocket clients (python3-websockets) as a player and a
controller. The server, WebSocket and message helpers are those of the zones test beside this one.

Usage: feed_e2e_test.py /path/to/quillet-server [unittest options]
"""

import asyncio
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zones_e2e_test as zones  # noqa: E402


def make_track(folder, name, tags, seconds=61):
    """A mono FLAC of a minute or more (radio picks skip shorter tracks), tagged with metaflac."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name + ".flac")
    subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth",
                    str(seconds), "sine", "440"], check=True)
    subprocess.run(["metaflac"] + [f"--set-tag={key}={value}" for key, value in tags.items()]
                   + [path], check=True)


def make_library(music):
    # "Else" shares the genre and year of "Seeds" (similarity 2.75); "Far" shares nothing.
    for folder, album, album_artist, genre, year, tracks in [
            ("Seeds", "Seeds", "Tester", "Jazz", "2001", [("One", "Tester"), ("Two", "Other")]),
            ("Else", "Else", "Someone", "Jazz", "2001", [("Three", "Other2")]),
            ("Far", "Far", "Far", "Rock", "1950", [("Four", "Faraway")])]:
        for number, (title, artist) in enumerate(tracks, start=1):
            make_track(os.path.join(music, folder), f"{number:02d}",
                       {"TITLE": title, "ARTIST": artist, "ALBUM": album,
                        "ALBUMARTIST": album_artist, "GENRE": genre, "DATE": year,
                        "TRACKNUMBER": number})


class FeedTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(dir=os.environ.get("QUILLET_TEST_TMP"))
        cls.music = os.path.join(cls.folder, "music")
        make_library(cls.music)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.server = zones.Server(os.path.join(self.folder, f"data-{self.id()}"), self.music)
        self.server.wait_for_tracks(4)

    def tearDown(self):
        self.server.stop()
        if os.environ.get("QUILLET_SHOW_LOG"):
            print(self.server.text())

    def albums(self):
        _, page = self.server.json("GET", "/api/albums")
        return {album["title"]: album["id"] for album in page["items"]}

    def test_feed_and_recommendation_routes(self):
        get = lambda path: self.server.json("GET", path)  # noqa: E731
        # A listener without history: the feed is the one row of new albums.
        status, page = get("/api/feed")
        self.assertEqual(status, 200)
        self.assertEqual([s["id"] for s in page["sections"]], ["new"])
        self.assertIsNone(page["nextPage"])
        new = page["sections"][0]
        self.assertEqual((new["kind"], new["title"], new["mixes"]),
                         ("albums", "New in your library", []))
        self.assertEqual(sorted(a["title"] for a in new["albums"]), ["Else", "Far", "Seeds"])
        for lang in ("", "ZH", "en", "fr-FR"):
            self.assertEqual(get(f"/api/feed?lang={lang}")[1]["sections"][0]["title"],
                             "New in your library", lang)
        self.assertEqual(get("/api/feed?lang=zh-Hant")[1]["sections"][0]["title"], "音樂庫新加入")
        # Pages past the end, however far, are empty; a page that is no 64-bit number is refused.
        for page_number in ("1", "1000", "9223372036854775807", "1844674407370955162"):
            self.assertEqual(get(f"/api/feed?page={page_number}"),
                             (200, {"sections": [], "nextPage": None}), page_number)
        self.assertEqual(get("/api/feed?page=-3")[1]["sections"][0]["id"], "new")
        status, _, body = self.server.http("GET", "/api/feed?page=abc")
        self.assertEqual((status, body), (400, b"Failed to deserialize query string: page: "
                                               b"invalid digit found in string"))

        status, rows = get("/api/recommendations")
        self.assertEqual(status, 200)
        self.assertEqual([(r["id"], r["title"]) for r in rows], [("new", "New in your library")])
        self.assertEqual(get("/api/recommendations?lang=zh")[1][0]["reason"],
                         "最近 30 天加入、還沒聽過的專輯。")

        albums = self.albums()
        status, similar = get(f"/api/albums/{albums['Seeds']}/similar")
        self.assertEqual(status, 200)
        self.assertEqual([a["title"] for a in similar], ["Else"])
        self.assertEqual(get("/api/albums/999999/similar"), (200, []))
        status, _, body = self.server.http("GET", "/api/albums/abc/similar")
        self.assertEqual(status, 400)

    def test_autoplay_appends_radio_picks(self):
        ids = {}
        for title in ("One", "Two", "Three", "Four"):
            _, found = self.server.json("GET", f"/api/search?q={title}")
            ids[title] = next(t["id"] for t in found["tracks"] if t["title"] == title)

        async def scenario():
            controller, _ = await zones.connect(self.server)
            player, _ = await zones.connect(self.server)
            await zones.send(player, type="player.hello", playerId="p", name="P", kind="mac")
            # The zone exists once its state is announced; a command sent before that finds none.
            await zones.receive(controller, "zone.state")
            await zones.send(controller, type="zone.command", zoneId="p", command="playTracks",
                             trackIds=[ids["One"]])
            load = await zones.receive(player, "player.load")
            self.assertEqual(load["track"]["id"], ids["One"])
            # The command's own announcement, then the one of the appended picks.
            while True:
                await zones.receive(controller, "queue.changed")
                if self.server.json("GET", "/api/zones/p")[1]["queueLength"] == 3:
                    break
            await controller.close()
            await player.close()

        asyncio.run(asyncio.wait_for(scenario(), 60))
        # "Three" (similar album, 2.9) before "Two" (the seed's album, 1.41); "Four" is not alike.
        status, queue = self.server.json("GET", "/api/zones/p/queue")
        self.assertEqual(status, 200)
        self.assertEqual([(item["track"]["title"], item["auto"]) for item in queue["items"]],
                         [("One", False), ("Three", True), ("Two", True)])


if __name__ == "__main__":
    zones.SERVER = sys.argv.pop(1)
    unittest.main()
