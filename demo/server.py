#!/usr/bin/python3
"""Korvexa demo application: a small stand-in for the web application.

Serves, on loopback only, what the desktop shell relies on: /favicon.ico (the
splash page's connection check) and the /dashboard pages, which show the
configuration object the shell gives them, log the commands and paths the shell
sends them, and (on /dashboard/bureaublad) call the shell's host commands.
Standard library only.

    server.py [--port N] [--tls CERT KEY] [--event-log FILE] [--away-seconds N]

--port 0 picks a free port. --tls serves https with that certificate and key
(scripts/run-demo serves the demo so, as the service's own https site). Once
listening, the server prints one line "ready http(s)://127.0.0.1:<port>" on
standard output. Pages report "loaded"
(with the path) to POST /api/events when their load event fires; with
--event-log each event is appended to FILE as one JSON line, stamped with the
system's monotonic clock in nanoseconds ("t"), so other processes can time
against it.

POST /api/away takes the server off the network for --away-seconds (20 by
default): it stops listening and ends its open connections, as a server that
went down would, then listens on the same port again. The page "Verbinding"
has the button for it, to show the shell's card for a lost connection.
"""

import argparse
import json
import mimetypes
import signal
import socket
import ssl
import struct
import sys
import threading
import time
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from http.cookies import CookieError, SimpleCookie
from urllib.parse import parse_qs, quote, unquote, urlsplit

import pages

HERE = Path(__file__).resolve().parent
STATIC = HERE / "static"
ICON_PNG = HERE.parent / "icons" / "32x32.png"
MAX_EVENT_BYTES = 4096
MAX_FORM_BYTES = 4096

# The demo's own pages allow nothing beyond their origin.
PAGE_POLICY = "; ".join([
    "default-src 'self'",
    "script-src 'self'",
    "style-src 'self'",
    "img-src 'self' data:",
    "connect-src 'self'",
    "font-src 'self'",
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'self'",
    "frame-ancestors 'none'",
])


def ico_from_png(png):
    """An ICO file holding one PNG image (allowed since Windows Vista, read by every browser)."""
    width, height = struct.unpack(">II", png[16:24])
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
    return header + entry + png


class EventLog:
    """Appends events as JSON lines; safe to call from the handler threads."""

    def __init__(self, path):
        self._path = path
        self._lock = threading.Lock()

    def write(self, event):
        if self._path is None:
            return
        line = json.dumps(event, ensure_ascii=False, separators=(",", ":")) + "\n"
        with self._lock, open(self._path, "a", encoding="utf-8") as out:
            out.write(line)


class Handler(BaseHTTPRequestHandler):
    server_version = "KorvexaDemo/1"
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        if self.server.verbose:
            super().log_message(format, *args)

    def log_date_time_string(self):
        # Milliseconds: the shell's start-up steps are much shorter than a second.
        now = time.time()
        return time.strftime("%H:%M:%S", time.localtime(now)) + f".{int(now * 1000) % 1000:03d}"

    def do_HEAD(self):
        self._get(head=True)

    def do_GET(self):
        self._get(head=False)

    def setup(self):
        super().setup()
        self.server.track(self.connection)

    def finish(self):
        self.server.untrack(self.connection)
        super().finish()

    def do_POST(self):
        url = urlsplit(self.path)
        if url.path in ("/dashboard/inloggen", "/dashboard/uitloggen"):
            self._sign_in(url.path == "/dashboard/inloggen")
            return
        if url.path == "/api/away":
            self._send(HTTPStatus.ACCEPTED, b"", None)
            self.server.go_away()
            return
        if url.path == "/dashboard/verbinding":
            # The form on that page: sent, and shown so, once.
            length = int(self.headers.get("Content-Length") or 0)
            if 0 < length <= MAX_EVENT_BYTES:
                self.rfile.read(length)
            self._page(pages.PAGES[url.path]({"verzonden": ["1"]}), url.path, head=False)
            return
        if url.path != "/api/events":
            self._send_text(HTTPStatus.NOT_FOUND, "niet gevonden")
            return
        length = int(self.headers.get("Content-Length") or 0)
        if length <= 0 or length > MAX_EVENT_BYTES:
            self._send_text(HTTPStatus.BAD_REQUEST, "ongeldige gebeurtenis")
            return
        received = time.monotonic_ns()
        try:
            event = json.loads(self.rfile.read(length))
        except ValueError:
            event = None
        if not isinstance(event, dict) or not isinstance(event.get("type"), str):
            self._send_text(HTTPStatus.BAD_REQUEST, "ongeldige gebeurtenis")
            return
        self.server.events.write({**event, "t": received})
        self._send(HTTPStatus.NO_CONTENT, b"", None)

    def _session(self):
        """(name, since) from the sign-in cookie, or None."""
        try:
            cookie = SimpleCookie(self.headers.get("Cookie") or "")
        except CookieError:
            return None
        morsel = cookie.get(pages.SESSION_COOKIE)
        if morsel is None:
            return None
        name, _, stamp = morsel.value.rpartition(".")
        if not name or not stamp.isdigit():
            return None
        since = time.strftime("%d-%m-%Y %H:%M", time.localtime(int(stamp)))
        return unquote(name)[:60], since

    def _sign_in(self, signing_in):
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_FORM_BYTES:
            self._send_text(HTTPStatus.BAD_REQUEST, "ongeldig formulier")
            return
        form = parse_qs(self.rfile.read(length).decode("utf-8", "replace"))
        name = (form.get("naam") or [""])[0].strip()[:60] or "Demo Gebruiker"
        attributes = "Path=/; HttpOnly; SameSite=Lax"
        if self.server.tls is not None:
            attributes += "; Secure"
        if signing_in:
            value = f"{quote(name, safe='')}.{int(time.time())}"
            cookie = f"{pages.SESSION_COOKIE}={value}; Max-Age={pages.SESSION_SECONDS}; {attributes}"
        else:
            cookie = f"{pages.SESSION_COOKIE}=; Max-Age=0; {attributes}"
        self.send_response(HTTPStatus.SEE_OTHER)
        self.send_header("Location", "/dashboard/inloggen")
        self.send_header("Set-Cookie", cookie)
        self.send_header("Content-Length", "0")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()

    def _get(self, head):
        url = urlsplit(self.path)
        path = url.path
        if path == "/favicon.ico":
            self._send(HTTPStatus.OK, self.server.favicon, "image/x-icon", head=head,
                       cache="no-cache")
        elif path in ("/", "/dashboard/"):
            self._redirect("/dashboard")
        elif path.startswith("/exports/") and path[len("/exports/"):] in pages.DOWNLOADS:
            name = path[len("/exports/"):]
            kind, body = pages.DOWNLOADS[name]
            self._send(HTTPStatus.OK, body, kind, head=head,
                       extra={"Content-Disposition": f'attachment; filename="{name}"'})
        elif path.startswith("/static/"):
            self._static(path[len("/static/"):], head)
        elif path == "/dashboard/inloggen":
            self._page(pages.sign_in(parse_qs(url.query), self._session()), path, head)
        elif path in pages.PAGES:
            page = pages.PAGES[path](parse_qs(url.query))
            self._page(page, path, head)
        else:
            self._page(pages.not_found(path), path, head)

    def _static(self, name, head):
        # Only plain file names directly in static/: no "..", no sub-directories.
        target = STATIC / name
        if "/" in name or name.startswith(".") or not target.is_file():
            self._send_text(HTTPStatus.NOT_FOUND, "niet gevonden", head=head)
            return
        kind = mimetypes.guess_type(name)[0] or "application/octet-stream"
        if kind.startswith("text/") or kind.endswith("javascript"):
            kind += "; charset=utf-8"
        self._send(HTTPStatus.OK, target.read_bytes(), kind, head=head, cache="no-cache")

    def _page(self, page, path, head):
        body = pages.render(page, path).encode("utf-8")
        self._send(page.status, body, "text/html; charset=utf-8", head=head,
                   extra={"Content-Security-Policy": PAGE_POLICY})

    def _redirect(self, location):
        self.send_response(HTTPStatus.FOUND)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def _send_text(self, status, text, head=False):
        self._send(status, text.encode("utf-8"), "text/plain; charset=utf-8", head=head)

    def _send(self, status, body, content_type, head=False, cache="no-store", extra=None):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", cache)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Referrer-Policy", "same-origin")
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if not head:
            self.wfile.write(body)


class DemoServer(ThreadingHTTPServer):
    daemon_threads = True
    # Listening again on the same port right after going away.
    allow_reuse_address = True

    def __init__(self, port, events, verbose=False, tls=None):
        super().__init__(("127.0.0.1", port), Handler)
        self.events = events
        self.verbose = verbose
        self._connections = set()
        self._lock = threading.Lock()
        self.away = False
        self.favicon = ico_from_png(ICON_PNG.read_bytes())
        self.tls = None
        if tls is not None:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(*tls)

    @property
    def origin(self):
        scheme = "https" if self.tls else "http"
        return f"{scheme}://127.0.0.1:{self.server_address[1]}"

    def finish_request(self, request, client_address):
        # The handshake happens here, on the request's own thread, so a client
        # that never finishes it holds up nobody else.
        if self.tls is None:
            return super().finish_request(request, client_address)
        request.settimeout(30)
        with self.tls.wrap_socket(request, server_side=True) as secure:
            return super().finish_request(secure, client_address)

    def track(self, connection):
        with self._lock:
            self._connections.add(connection)

    def untrack(self, connection):
        with self._lock:
            self._connections.discard(connection)

    def go_away(self):
        """Ends serve_forever() (from another thread, as it must be) with `away` set."""
        self.away = True
        threading.Thread(target=self.shutdown, daemon=True).start()

    def leave(self):
        """No listening socket and no open connection from now on."""
        self.socket.close()
        with self._lock:
            connections = list(self._connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def come_back(self):
        """Listens on the same port again."""
        self.socket = socket.socket(self.address_family, self.socket_type)
        self.server_bind()
        self.server_activate()
        self.away = False

    def handle_error(self, request, client_address):
        # A client that hangs up or fails the handshake is no error of the demo's.
        if isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError, TimeoutError)):
            return
        super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8765)
    parser.add_argument("--event-log", type=Path,
                        help="append page events to this file as JSON lines")
    parser.add_argument("--verbose", action="store_true", help="log every request")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), type=Path,
                        help="serve https with this certificate (PEM) and its key")
    parser.add_argument("--away-seconds", type=float, default=20,
                        help="how long POST /api/away takes the server off the network")
    args = parser.parse_args()

    server = DemoServer(args.port, EventLog(args.event_log), args.verbose, args.tls)
    # SIGTERM ends the server like Ctrl-C does, with a clean exit.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(f"ready {server.origin}", flush=True)
    try:
        server.serve_forever()
        while server.away:
            server.leave()
            print(f"away {args.away_seconds:g} s", flush=True)
            time.sleep(args.away_seconds)
            server.come_back()
            print("back", flush=True)
            server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
