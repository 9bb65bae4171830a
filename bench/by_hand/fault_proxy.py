#!/usr/bin/env python3
"""A loopback proxy in front of the local backend that injects faults, for the by-hand runs.

It listens where the app expects the backend and forwards every request to the backend's own port.
What it does to a request is read from a mode file at each request, so a run switches faults without
restarting it:
  pass        everything is forwarded
  token500    a token refresh (POST /auth/v1/token?grant_type=refresh_token) is answered 500
  token429    the same, answered 429
  refuse      every request's connection is closed without an answer (no network)
Each request is logged as one JSON line: time, mode, method, path (without its query), the grant of a
token request, whether it carried a user's token (a bearer that is not the publishable key), the status
given and whether the proxy made it up. No header value and no body is logged: they hold tokens.

  fault_proxy.py --listen 54321 --to 54322 --mode-file MODE --log LOG
  fault_proxy.py --summary LOG [--since EPOCH]
"""

import argparse
import http.client
import http.server
import json
import socketserver
import sys
import threading
import time
import urllib.parse

HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "te", "trailer", "upgrade",
              "content-length"}


class Proxy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    target_port = 0
    mode_file = ""
    log_file = None
    log_lock = threading.Lock()

    def log_message(self, *args):  # the JSON log is the log
        pass

    def mode(self):
        try:
            with open(self.mode_file, encoding="utf-8") as f:
                return f.read().strip() or "pass"
        except OSError:
            return "pass"

    def record(self, mode, status, injected):
        parts = urllib.parse.urlsplit(self.path)
        grant = urllib.parse.parse_qs(parts.query).get("grant_type", [""])[0]
        authorization = self.headers.get("Authorization", "")
        bearer = authorization[7:] if authorization.startswith("Bearer ") else ""
        user_token = bool(bearer) and bearer != self.headers.get("apikey", "")
        line = json.dumps({"t": round(time.time(), 3), "mode": mode, "method": self.command, "path": parts.path,
                           "grant": grant, "user_token": user_token, "status": status, "injected": injected})
        with self.log_lock:
            self.log_file.write(line + "\n")
            self.log_file.flush()

    def handle_one(self):
        mode = self.mode()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if mode == "refuse":
            self.record(mode, 0, True)
            self.close_connection = True
            return
        refresh = (self.command == "POST" and urllib.parse.urlsplit(self.path).path == "/auth/v1/token"
                   and "grant_type=refresh_token" in self.path)
        if refresh and mode in ("token500", "token429"):
            status = 500 if mode == "token500" else 429
            answer = json.dumps({"code": status, "error_code": "unexpected_failure" if status == 500
                                 else "over_request_rate_limit", "msg": "injected"}).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)
            self.record(mode, status, True)
            return
        connection = http.client.HTTPConnection("127.0.0.1", self.target_port, timeout=600)
        try:
            headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
            headers["Content-Length"] = str(len(body))
            connection.request(self.command, self.path, body=body, headers=headers)
            reply = connection.getresponse()
            answer = reply.read()
            self.send_response(reply.status)
            for k, v in reply.getheaders():
                if k.lower() not in HOP_BY_HOP:
                    self.send_header(k, v)
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)
            self.record(mode, reply.status, False)
        except OSError:
            self.record(mode, 0, False)
            self.close_connection = True
        finally:
            connection.close()

    do_GET = do_POST = do_PATCH = do_PUT = do_DELETE = do_HEAD = handle_one


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def summary(path, since):
    rows = [json.loads(line) for line in open(path, encoding="utf-8") if line.strip()]
    rows = [r for r in rows if r["t"] >= since]
    refreshes = [r for r in rows if r["path"] == "/auth/v1/token" and r["grant"] == "refresh_token"]
    rest = [r for r in rows if r["path"].startswith("/rest/v1/") or r["path"].startswith("/functions/v1/")]
    writes = [r for r in rest if r["method"] in ("POST", "PATCH", "PUT", "DELETE")]
    print(f"requests {len(rows)}; refreshes {len(refreshes)} "
          f"(answered by the proxy {sum(r['injected'] for r in refreshes)}, "
          f"by the backend {sum(not r['injected'] for r in refreshes)}: "
          f"{sum(not r['injected'] and r['status'] == 200 for r in refreshes)} of them 200)")
    print(f"data requests {len(rest)} (writes {len(writes)}, deletes "
          f"{sum(r['method'] == 'DELETE' for r in rest)}); without a user's token: "
          f"{sum(not r['user_token'] for r in rest)} (writes {sum(not r['user_token'] for r in writes)})")
    by = {}
    for r in rest:
        if not r["user_token"]:
            key = (r["method"], r["path"])
            by[key] = by.get(key, 0) + 1
    for (method, p), n in sorted(by.items()):
        print(f"  without a user's token: {method} {p}: {n}")
    statuses = {}
    for r in rest:
        statuses[r["status"]] = statuses.get(r["status"], 0) + 1
    print("data requests by status: " + ", ".join(f"{s}: {n}" for s, n in sorted(statuses.items())))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", type=int, default=54321)
    parser.add_argument("--to", type=int, default=54322)
    parser.add_argument("--mode-file")
    parser.add_argument("--log")
    parser.add_argument("--summary")
    parser.add_argument("--since", type=float, default=0)
    args = parser.parse_args()
    if args.summary:
        summary(args.summary, args.since)
        return
    Proxy.target_port = args.to
    Proxy.mode_file = args.mode_file
    Proxy.log_file = open(args.log, "a", encoding="utf-8")
    server = Server(("127.0.0.1", args.listen), Proxy)
    print(f"fault proxy on 127.0.0.1:{args.listen} -> {args.to}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
