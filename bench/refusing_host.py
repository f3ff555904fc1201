#!/usr/bin/env python3
"""A picture host on loopback that allows RATE picture requests a second and answers the
rest "429 Too Many Requests" with "Retry-After: 1", as busy real hosts do.

    refusing_host.py PORT RATE FOLDER

Serves the files of FOLDER. Prints "ready" once it listens. Counts in any one second are
kept over a sliding window, the strictest reading of "RATE a second"."""
import collections
import http.server
import os
import sys
import threading
import time

port, rate, folder = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
lock = threading.Lock()
accepted = collections.deque()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        now = time.monotonic()
        with lock:
            while accepted and now - accepted[0] >= 1.0:
                accepted.popleft()
            allowed = len(accepted) < rate
            if allowed:
                accepted.append(now)
        path = os.path.join(folder, os.path.basename(self.path))
        if not allowed:
            body = b"<html>Too Many Requests</html>"
            self.send_response(429)
            self.send_header("Retry-After", "1")
            self.send_header("Content-Type", "text/html")
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "image/jpeg")
        else:
            body = b"not found"
            self.send_response(404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
server.daemon_threads = True
print("ready", flush=True)
server.serve_forever()
