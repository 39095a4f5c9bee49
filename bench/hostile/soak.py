"""Hostile clients against a running quillet-server, and the latency of one normal client meanwhile.

    soak.py PORT SERVER_PID [--seconds S] [--slow N] [--bodies N]

The slow connections and the announced bodies run on one asyncio loop; each comes back when the
server closes it, as an attacker would. The normal client runs in a process of its own (so that
the attackers' loop does not hold it up) with blocking sockets: one GET /api/info per fresh
connection, timed from connect to the last byte of the reply.
The server's resident size is sampled every 100 ms; its peak is read from VmHWM at the end.
"""

import argparse
import asyncio
import multiprocessing
import resource
import socket
import statistics
import threading
import time


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def open_descriptors(pid):
    import os

    return len(os.listdir(f"/proc/{pid}/fd"))


class Counters:
    def __init__(self):
        self.slow_connects = 0
        self.body_connects = 0


async def slow_header(port, stop, counters):
    """Sends a request header one byte every 5 s, forever; reconnects when closed."""
    while not stop.is_set():
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            await asyncio.sleep(1)
            continue
        counters.slow_connects += 1
        try:
            writer.write(b"GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            await writer.drain()
            while not stop.is_set():
                try:
                    data = await asyncio.wait_for(reader.read(1024), timeout=5)
                    if not data:
                        break  # closed by the server
                except asyncio.TimeoutError:
                    writer.write(b"X")
                    await writer.drain()
        except OSError:
            pass
        finally:
            writer.close()


async def announced_body(port, stop, counters):
    """Announces 48 MiB for the tag-edit route and sends none of it; reconnects when closed."""
    header = (
        b"POST /api/tags/edit HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        b"Content-Type: application/json\r\nContent-Length: 50331648\r\n\r\n"
    )
    while not stop.is_set():
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            await asyncio.sleep(1)
            continue
        counters.body_connects += 1
        try:
            writer.write(header)
            await writer.drain()
            while not stop.is_set():
                try:
                    if not await asyncio.wait_for(reader.read(1024), timeout=1):
                        break
                except asyncio.TimeoutError:
                    pass
        except OSError:
            pass
        finally:
            writer.close()


def normal_client(port, seconds, results):
    latencies, failures = [], []
    request = b"GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        begun = time.perf_counter()
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=10) as conn:
                conn.sendall(request)
                reply = b""
                while True:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    reply += chunk
            if reply.startswith(b"HTTP/1.1 200"):
                latencies.append((time.perf_counter() - begun) * 1000)
            else:
                failures.append(reply[:40])
        except OSError as error:
            failures.append(str(error))
        time.sleep(0.05)
    results.put((latencies, failures))


def rss_sampler(pid, stop, samples):
    while not stop.is_set():
        try:
            samples.append(status_kb(pid, "VmRSS"))
        except OSError:
            return
        time.sleep(0.1)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("pid", type=int)
    parser.add_argument("--seconds", type=float, default=45)
    parser.add_argument("--slow", type=int, default=1000)
    parser.add_argument("--bodies", type=int, default=40)
    args = parser.parse_args()

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    rss_before = status_kb(args.pid, "VmRSS")
    stop = asyncio.Event()
    counters = Counters()
    tasks = [asyncio.create_task(slow_header(args.port, stop, counters)) for _ in range(args.slow)]
    tasks += [
        asyncio.create_task(announced_body(args.port, stop, counters)) for _ in range(args.bodies)
    ]
    await asyncio.sleep(3)  # the hostile connections are in place
    descriptors_busy = open_descriptors(args.pid)

    sampling = threading.Event()
    samples = []
    sampler = threading.Thread(target=rss_sampler, args=(args.pid, sampling, samples))
    sampler.start()
    results = multiprocessing.Queue()
    client = multiprocessing.Process(target=normal_client, args=(args.port, args.seconds, results))
    client.start()
    while results.empty():
        await asyncio.sleep(0.2)
    latencies, failures = results.get()
    client.join()
    stop.set()
    sampling.set()
    sampler.join()
    for task in tasks:
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)

    latencies.sort()
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))] if latencies else float("nan")
    print(f"hostile clients: {args.slow} slow headers, {args.bodies} announced 48 MiB bodies")
    print(f"server descriptors in use with them connected: {descriptors_busy}")
    print(
        f"slow connections made: {counters.slow_connects}, body connections made: "
        f"{counters.body_connects}"
    )
    print(
        f"normal client: {len(latencies)} answered, {len(failures)} failed"
        + (f" (first: {failures[0]!r})" if failures else "")
    )
    if latencies:
        print(
            f"latency ms: median {statistics.median(latencies):.1f}  p99 {p99:.1f}  "
            f"max {latencies[-1]:.1f}"
        )
    print(
        f"server RSS MB: before {rss_before / 1024:.0f}  sampled max {max(samples) / 1024:.0f}  "
        f"peak (VmHWM) {status_kb(args.pid, 'VmHWM') / 1024:.0f}"
    )


asyncio.run(main())
