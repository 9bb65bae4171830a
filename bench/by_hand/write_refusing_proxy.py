#!/usr/bin/env python3
"""A proxy in front of the local backend for by-hand runs: it passes every request on, except that while
its mode file says a status (e.g. "500" or "401"), every write to the tables (POST, PATCH, PUT or DELETE
under /rest/) is answered with that status and an error body without reaching the backend. Sign-in,
token refreshes and reads always pass. The mode is read at each request, so a run switches it by writing
the file ("pass", or nothing, lets writes through again).

Each answer is logged, one line each: "<time> <method> <path without query> <status> [refused]".

Usage: write_refusing_proxy.py --listen 54321 --to 54322 --mode-file mode.txt [--log proxy.log]
Binds 127.0.0.1 only.
"""

import argparse
import http.client
import http.server
import json
import threading
import time

WRITES = {"POST", "PATCH", "PUT", "DELETE"}
# Hop-by-hop headers: the proxy frames its own answers.
HOP = {"connection", "keep-alive", "transfer-encoding", "te", "trailer", "upgrade", "proxy-connection",
       "content-length"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", type=int, default=54321)
    parser.add_argument("--to", type=int, default=54322)
    parser.add_argument("--mode-file", required=True)
    parser.add_argument("--log")
    args = parser.parse_args()
    log_lock = threading.Lock()
    log_file = open(args.log, "a", buffering=1) if args.log else None

    def refusal():
        try:
            with open(args.mode_file) as f:
                mode = f.read().strip()
        except OSError:
            return None
        return int(mode) if mode.isdigit() else None

    def note(line):
        if log_file:
            with log_lock:
                log_file.write("%.3f %s\n" % (time.time(), line))

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def answer(self, status, headers, body):
            self.send_response(status)
            for name, value in headers:
                if name.lower() not in HOP:
                    self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            path = self.path.split("?", 1)[0]
            status = refusal()
            if status and self.command in WRITES and path.startswith("/rest/"):
                error = json.dumps({"code": str(status), "message": "refused by the proxy"}).encode()
                self.answer(status, [("Content-Type", "application/json")], error)
                note("%s %s %d refused" % (self.command, path, status))
                return
            headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP}
            try:
                upstream = http.client.HTTPConnection("127.0.0.1", args.to, timeout=600)
                upstream.request(self.command, self.path, body=body, headers=headers)
                reply = upstream.getresponse()
                data = reply.read()
                self.answer(reply.status, reply.getheaders(), data)
                upstream.close()
                note("%s %s %d" % (self.command, path, reply.status))
            except OSError as e:
                self.answer(502, [("Content-Type", "text/plain")], b"backend unreachable")
                note("%s %s 502 (%s)" % (self.command, path, e))

        do_GET = do_POST = do_PATCH = do_PUT = do_DELETE = do_HEAD = do_OPTIONS = handle_any

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.listen), Handler)
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    main()
