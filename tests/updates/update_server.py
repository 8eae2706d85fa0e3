#!/usr/bin/python3
"""A small https update server for the updater's network tests.

Serves files from a folder, plus a few scripted answers:
  /status/<code>   that status with an empty body
  /html            a 200 HTML page
  /stall           a 200 answer that stops sending after a few bytes
  /trickle         a 200 answer that sends one byte every half second, so it
                   never stalls but never ends either (bounded, see below)
  /bytes?size=N    a 200 answer of N bytes "x"
  /redirect?to=X   a 302 to X
Files and /bytes take two query parameters for how the body is framed:
  chunked=1        chunked transfer coding without a Content-Length
  length=L         announce Content-Length L whatever the real size (with
                   chunked=1 both headers are sent)
Every request is appended to the log file as one JSON line.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import time
import urllib.parse

STALL_SECONDS = 20  # bounded: the server never hangs longer than this
TRICKLE_BYTES = 120  # one a half second: a minute at most
BLOCK = 1 << 20


def file_blocks(path):
    with open(path, "rb") as f:
        while True:
            block = f.read(BLOCK)
            if not block:
                return
            yield block


def x_blocks(size):
    while size > 0:
        n = min(size, BLOCK)
        yield b"x" * n
        size -= n


def make_handler(root, log_path, tls):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def record(self):
            with open(log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps({
                    "path": self.path,
                    "host": self.headers.get("Host", ""),
                    "tls": tls,
                    "accept": self.headers.get("Accept", ""),
                    "user_agent": self.headers.get("User-Agent", ""),
                }) + "\n")

        def answer(self, status, body=b"", content_type="application/octet-stream", extra=None):
            self.send_response(status)
            if status != 204:
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
            for name, value in (extra or {}).items():
                self.send_header(name, value)
            self.end_headers()
            if body:
                self.wfile.write(body)

        def send_framed(self, size, blocks, content_type, query):
            """A 200 answer of `size` bytes from `blocks`, framed as the query asks."""
            chunked = query.get("chunked", [""])[0] == "1"
            length = query.get("length", [None])[0]
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            if length is not None:
                self.send_header("Content-Length", length)
            elif not chunked:
                self.send_header("Content-Length", str(size))
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            if length is not None and not chunked:
                # The connection cannot carry another answer after a lying length.
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            for block in blocks:
                if chunked:
                    self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
                else:
                    self.wfile.write(block)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")

        def do_GET(self):
            self.record()
            url = urllib.parse.urlsplit(self.path)
            if url.path.startswith("/status/"):
                self.answer(int(url.path[len("/status/"):]))
            elif url.path == "/html":
                self.answer(200, b"<!doctype html><html><body>Onderhoud</body></html>", "text/html")
            elif url.path == "/redirect":
                target = urllib.parse.parse_qs(url.query)["to"][0]
                self.answer(302, b"<a href=\"moved\">moved</a>", "text/html", extra={"Location": target})
            elif url.path == "/trickle":
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(TRICKLE_BYTES))
                self.end_headers()
                try:
                    for _ in range(TRICKLE_BYTES):
                        self.wfile.write(b" ")
                        self.wfile.flush()
                        time.sleep(0.5)
                except OSError:
                    pass  # the client gave up, as it should
                self.close_connection = True
            elif url.path == "/bytes":
                query = urllib.parse.parse_qs(url.query)
                size = int(query["size"][0])
                self.send_framed(size, x_blocks(size), "application/octet-stream", query)
            elif url.path == "/stall":
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.write(b"MZ")
                self.wfile.flush()
                time.sleep(STALL_SECONDS)
                self.close_connection = True
            else:
                path = os.path.realpath(os.path.join(root, url.path.lstrip("/")))
                if not path.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(path):
                    self.answer(404, b"not found", "text/plain")
                    return
                content_type = "application/json" if path.endswith(".json") else "application/octet-stream"
                self.send_framed(os.path.getsize(path), file_blocks(path), content_type,
                                 urllib.parse.parse_qs(url.query))

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=443)
    args = parser.parse_args()

    class Server(http.server.ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            # A client that refuses an answer half-way is what some tests expect.
            if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
                super().handle_error(request, client_address)

    server = Server((args.host, args.port), make_handler(args.root, args.log, bool(args.cert)))
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.ready, "w", encoding="utf-8") as ready:
        ready.write(str(server.server_address[1]))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
