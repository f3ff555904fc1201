#!/usr/bin/env python3
"""A TCP relay that adds latency, for the download benchmark: every new connection and every
block forwarded in either direction waits DELAY_MS / 2, so a round trip costs about DELAY_MS
more, as on a network to a far-away host. Throughput is not limited.

    delay_relay.py LISTEN_PORT TARGET_PORT [DELAY_MS=20]     (both on 127.0.0.1)
"""
import asyncio
import sys
import time


async def pipe(reader, writer, delay):
    # Blocks keep their order: each leaves `delay` seconds after it arrived.
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                break
            writer.write(data)
            await writer.drain()
        try:
            writer.write_eof()
        except OSError:
            pass

    sender = asyncio.ensure_future(send())
    try:
        while True:
            data = await reader.read(65536)
            queue.put_nowait((time.monotonic() + delay, data))
            if not data:
                break
    except OSError:
        queue.put_nowait((time.monotonic(), b""))
    try:
        await sender
    except OSError:
        pass


async def serve(client_reader, client_writer, target, delay):
    await asyncio.sleep(2 * delay)  # the handshake's round trip
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pipe(client_reader, server_writer, delay), pipe(server_reader, client_writer, delay),
                         return_exceptions=True)
    for w in (client_writer, server_writer):
        w.close()


async def main():
    listen, target = int(sys.argv[1]), int(sys.argv[2])
    delay = (float(sys.argv[3]) if len(sys.argv) > 3 else 20.0) / 2000.0
    server = await asyncio.start_server(lambda r, w: serve(r, w, target, delay), "127.0.0.1", listen, backlog=1024)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
