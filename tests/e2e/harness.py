"""End-to-end harness: the real shell on a private X display and session bus.

A Session owns everything a test needs and tears all of it down again, also when
the test fails or times out:

    with Session("first_start") as s:
        shell = s.start_shell()
        report = s.wait_for_report(lambda r: r.get("kind") == "page")
        win = s.wait_for_window()
        ...

- a virtual display (Xvfb, display number chosen by the server), optionally the
  openbox window manager (Xvfb alone ignores maximise); or, with
  backend="wayland" (the default when KX_E2E_BACKEND=wayland), headless mutter on
  a Wayland socket of the session's own runtime folder, with an accessibility
  bus: windows are then read over it, and keys and clicks go through mutter's
  remote-desktop interface (fixtures/remote_input.py), as X tools cannot look
  or type there;
- a private session bus (dbus-daemon without service activation) and private
  HOME / XDG folders, so nothing of the machine's user is touched;
- a test web server on 127.0.0.1 at the port the e2e shell was built for. Pages
  under /dashboard report what they see with POST /report; tests add routes;
- the shell binary (KX_E2E_SHELL) in a process group of its own.

Only the standard library (plus ctypes on libX11 to act like a window manager's
close button) is used, and only loopback is spoken to.
"""

import collections
import ctypes
import json
import os
import re
import shutil
import socket
import signal
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import uuid
import zlib
from dataclasses import dataclass
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import urlsplit

SHELL = os.environ.get("KX_E2E_SHELL", "")
BAD_URL_SHELL = os.environ.get("KX_E2E_BAD_URL_SHELL", "")
PORT = int(os.environ.get("KX_E2E_PORT", "0"))
ARTIFACTS = Path(os.environ.get("KX_E2E_ARTIFACTS", tempfile.gettempdir())) / "kx-e2e"

BACKEND = os.environ.get("KX_E2E_BACKEND", "x11")
SANITIZER_SETTINGS = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")
# The first line of a report by AddressSanitizer (LeakSanitizer too) or by
# UndefinedBehaviorSanitizer, which by default prints and carries on.
SANITIZER_REPORT = re.compile(r"^==\d+==ERROR: \w+Sanitizer|: runtime error: ", re.MULTILINE)
if BACKEND not in ("x11", "wayland"):
    raise RuntimeError(f"KX_E2E_BACKEND must be x11 or wayland, not {BACKEND!r}")
# Whether this run's sessions default to Wayland (ctest's e2e.wayland.* entries).
session_backend_is_wayland = BACKEND == "wayland"
FIXTURES_DIR = Path(__file__).resolve().parent / "fixtures"

APP_ID = "nl.korvexa.desktop"
START_PAGE = "korvexa-app://korvexa.localhost/index.html"

# Every wait below ends as soon as its condition holds, so its limit only counts
# when a test fails: limits are sized for a loaded two-core machine (the shell, its
# web process, Xvfb and a build or two), not for speed.
WAIT = 60
# How long the processes of a shell that ended may take to follow it.
LEFTOVER_WAIT = 30

DBUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# What every page under /dashboard sends home once its scripts have run: the
# configuration object and whether the page can change it, the location, the
# viewport, and what a same-origin frame inside it sees. Each resize after that
# sends the new viewport ("resize"): the page is the last to learn of a new
# window size, so the shell has taken it in by then.
REPORT_PAGE = """<!doctype html>
<html lang="nl"><head><meta charset="utf-8"><title>Testpagina</title></head>
<body style="margin:0;background:#2e7d32">
<iframe id="child" src="/frame" style="display:none"></iframe>
<script>
(function () {
  const cfg = window.__KORVEXA_DESKTOP__;
  const d = Object.getOwnPropertyDescriptor(window, "__KORVEXA_DESKTOP__");
  let replaced = false;
  try { window.__KORVEXA_DESKTOP__ = {}; } catch (e) {}
  replaced = window.__KORVEXA_DESKTOP__ !== cfg;
  let mutated = false;
  if (cfg) { try { cfg.base = "x"; } catch (e) {} mutated = cfg.base === "x"; }
  const report = {
    kind: "page",
    href: location.href,
    path: location.pathname + location.search,
    config: cfg === undefined ? null : cfg,
    frozen: cfg ? Object.isFrozen(cfg) : null,
    writable: d ? !!d.writable : null,
    configurable: d ? !!d.configurable : null,
    replaced: replaced,
    mutated: mutated,
    innerWidth: window.innerWidth,
    innerHeight: window.innerHeight,
    historyLength: history.length,
  };
  const send = (r) => fetch("/report", {method: "POST", body: JSON.stringify(r),
                                        headers: {"content-type": "application/json"}});
  window.addEventListener("load", () => {
    const child = document.getElementById("child").contentWindow;
    report.frameSeesConfig = child.__KORVEXA_DESKTOP__ !== undefined;
    send(report);
    window.addEventListener("resize", () => send({
      kind: "resize", innerWidth: window.innerWidth, innerHeight: window.innerHeight}));
  });
})();
</script></body></html>
"""

FRAME_PAGE = "<!doctype html><title>frame</title><p>frame</p>"


# --- Test web server -------------------------------------------------------------


@dataclass
class Response:
    status: int = 200
    body: bytes = b""
    content_type: str = "text/plain; charset=utf-8"
    headers: tuple = ()
    # Announce the whole body but send only this many bytes of it, then drop
    # the connection: a download broken off half-way.
    cut_after: int = None
    # Send the body in twenty pieces spread over this many seconds: a download
    # that takes a while.
    spread_over: float = None


class TestServer:
    """The web application's stand-in on 127.0.0.1:PORT (or a site of its own
    on another loopback address).

    routes maps a path (without query) to a function(request_info) -> Response;
    a route for a path prefix ends in "*". Every request is recorded in
    `requests` (with "at", its arrival on time.monotonic(), and
    "connection_accepted_wall", when its connection was accepted, on
    time.time()), every JSON body
    posted to /report in `reports`.
    """

    def __init__(self, port, host="127.0.0.1"):
        self.port = port
        self.host = host
        self.routes = {
            "/favicon.ico": lambda req: Response(200, b"", "image/x-icon"),
            "/dashboard": lambda req: Response(200, REPORT_PAGE.encode(), "text/html; charset=utf-8"),
            "/dashboard/*": lambda req: Response(200, REPORT_PAGE.encode(), "text/html; charset=utf-8"),
            "/frame": lambda req: Response(200, FRAME_PAGE.encode(), "text/html; charset=utf-8"),
        }
        self.requests = []
        self.reports = []
        self.cond = threading.Condition()
        self._httpd = None
        self._thread = None
        self._connections = set()

    @property
    def origin(self):
        return f"http://{self.host}:{self.port}"

    def route(self, path):
        if path in self.routes:
            return self.routes[path]
        best = None
        for key, fn in self.routes.items():
            if key.endswith("*") and path.startswith(key[:-1]):
                if best is None or len(key) > len(best[0]):
                    best = (key, fn)
        return best[1] if best else None

    def start(self):
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def setup(self):
                super().setup()
                self.accepted_wall = time.time()
                with server.cond:
                    server._connections.add(self.connection)

            def finish(self):
                with server.cond:
                    server._connections.discard(self.connection)
                super().finish()

            def _answer(self, method):
                length = int(self.headers.get("content-length") or 0)
                body = self.rfile.read(length) if length else b""
                path = urlsplit(self.path).path
                info = {"method": method, "path": self.path, "headers": dict(self.headers),
                        "body": body, "at": time.monotonic(),
                        "connection_accepted_wall": self.accepted_wall}
                with server.cond:
                    server.requests.append(info)
                    server.cond.notify_all()
                if method == "POST" and path == "/report":
                    try:
                        report = json.loads(body)
                    except ValueError:
                        report = {"kind": "unreadable", "raw": body.decode("utf-8", "replace")}
                    with server.cond:
                        server.reports.append(report)
                        server.cond.notify_all()
                    resp = Response(204)
                else:
                    fn = server.route(path)
                    resp = fn(info) if fn else Response(404, b"not found\n")
                self.send_response(resp.status)
                self.send_header("Content-Type", resp.content_type)
                self.send_header("Content-Length", str(len(resp.body)))
                self.send_header("Cache-Control", "no-store")
                for name, value in resp.headers:
                    self.send_header(name, value)
                self.end_headers()
                if method != "HEAD":
                    body = resp.body[:resp.cut_after]
                    if resp.spread_over:
                        piece = -(-len(body) // 20)
                        for at in range(0, len(body), piece):
                            self.wfile.write(body[at:at + piece])
                            self.wfile.flush()
                            time.sleep(resp.spread_over / 20)
                    else:
                        self.wfile.write(body)
                if resp.cut_after is not None:
                    self.close_connection = True

            def do_GET(self):
                self._answer("GET")

            def do_HEAD(self):
                self._answer("HEAD")

            def do_POST(self):
                self._answer("POST")

        class Server(ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def handle_error(self, request, client_address):
                pass  # a shell that exits drops its connections; that is no failure

        self._httpd = Server((self.host, self.port), Handler)
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def stop(self):
        """A server gone down: no new connections, and the kept-alive ones end
        too, so a client cannot go on reaching it through them."""
        if self._httpd:
            self._httpd.shutdown()
            self._httpd.server_close()
            self._httpd = None
        with self.cond:
            connections = list(self._connections)
        for c in connections:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    @property
    def running(self):
        return self._httpd is not None

    def wait_for(self, items, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for item in getattr(self, items):
                    if predicate(item):
                        return item
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no {what} after {timeout} s; have: {getattr(self, items)!r}")
                self.cond.wait(left)


# --- X helpers ---------------------------------------------------------------------


class _XClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def _send_client_message(display, window, message_type, data, to_root):
    """Sends a ClientMessage like a window manager or pager would."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = x11.XInternAtom(dpy, message_type.encode(), 0)
        ev.xclient.format = 32
        for i, value in enumerate(data):
            ev.xclient.data[i] = x11.XInternAtom(dpy, value.encode(), 0) if isinstance(value, str) else value
        if to_root:
            mask = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
            x11.XSendEvent(dpy, x11.XDefaultRootWindow(dpy), 0, mask, ctypes.byref(ev))
        else:
            x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


@dataclass
class XWindow:
    xid: int
    title: str
    x: int
    y: int
    width: int
    height: int
    states: tuple

    @property
    def maximized(self):
        return ("_NET_WM_STATE_MAXIMIZED_VERT" in self.states
                and "_NET_WM_STATE_MAXIMIZED_HORZ" in self.states)

    @property
    def fullscreen(self):
        return "_NET_WM_STATE_FULLSCREEN" in self.states


@dataclass
class Image:
    width: int
    height: int
    pixels: bytes  # RGB, row by row

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    # A screen holds few distinct colours, so the predicate is asked once per
    # colour rather than once per pixel: tests poll the screen against deadlines
    # the page sets (a card shown for 8 s), and a slow look could miss them.

    def _row(self, y, x0, x1):
        row = self.pixels[(y * self.width + x0) * 3:(y * self.width + x1) * 3]
        return zip(row[0::3], row[1::3], row[2::3])

    def count(self, predicate, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        colours = collections.Counter()
        for y in range(y0, y1):
            colours.update(self._row(y, x0, x1))
        return sum(n for rgb, n in colours.items() if predicate(*rgb))

    def longest_run(self, predicate, y, x0=0, x1=None):
        """Longest horizontal run of matching pixels in row y."""
        x1 = self.width if x1 is None else x1
        row = list(self._row(y, x0, x1))
        matches = {rgb: bool(predicate(*rgb)) for rgb in set(row)}
        flags = bytes(matches[rgb] for rgb in row)
        return max(len(run) for run in flags.split(b"\0"))


@dataclass
class WaylandWindow:
    """A window as the accessibility bus shows it under Wayland. width and
    height are the content's (as XWindow's under X11, where the window manager
    draws the frame); the compositor tells no program where a window is, so x
    and y are None. maximized and fullscreen come from the geometry: headless
    mutter has no panels, so a maximised window fills the monitor with GTK's
    title bar shown, a full-screen one without it."""
    title: str
    width: int
    height: int
    maximized: bool
    fullscreen: bool
    active: bool
    titlebar: int = 0
    x = None
    y = None
    xid = None


class NotUnderWayland(RuntimeError):
    """What a test asked for does not exist under Wayland."""


def skip_under_wayland(reason):
    """Skips a test (or a class of them) in a run whose sessions default to Wayland."""
    return unittest.skipIf(session_backend_is_wayland, reason)


def near(rgb, target, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, target))


# --- Signing in ----------------------------------------------------------------------

# What the application sets when a user signs in: a lasting cookie ("stay signed
# in", a year) and one for this session only. Over https both are Secure.
LOGIN_COOKIE = "kx_login"
SESSION_COOKIE = "kx_session"


def signing_in(route, secure=False):
    """`route`, answering each request that carries no login cookie with the
    cookies of a fresh sign-in."""
    flags = "; Path=/; HttpOnly; SameSite=Lax" + ("; Secure" if secure else "")

    def serve(req):
        response = route(req)
        if LOGIN_COOKIE in cookies_of(req):
            return response
        return Response(response.status, response.body, response.content_type,
                        tuple(response.headers) + (
                            ("Set-Cookie", f"{LOGIN_COOKIE}=ja; Max-Age=31536000{flags}"),
                            ("Set-Cookie", f"{SESSION_COOKIE}=ja{flags}")),
                        response.cut_after)

    return serve


def cookies_of(request):
    """The cookies a recorded request carried, by name."""
    header = next((v for k, v in request["headers"].items() if k.lower() == "cookie"), "")
    pairs = (part.strip().split("=", 1) for part in header.split(";") if "=" in part)
    return {name: value for name, value in pairs}


# --- Processes -----------------------------------------------------------------------


class Shell:
    """One run of a shell binary, in a process group of its own."""

    def __init__(self, proc, stdout_path, stderr_path):
        self.proc = proc
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path

    @property
    def pid(self):
        return self.proc.pid

    def wait(self, timeout=WAIT):
        return self.proc.wait(timeout=timeout)

    def running(self):
        return self.proc.poll() is None

    def signal(self, signum):
        self.proc.send_signal(signum)

    @property
    def stderr(self):
        return Path(self.stderr_path).read_text(errors="replace")

    @property
    def stdout(self):
        return Path(self.stdout_path).read_text(errors="replace")


def _pids_with_marker(marker):
    """Processes whose environment carries marker (KEY=VALUE)."""
    needle = marker.encode() + b"\0"
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                env = f.read()
        except OSError:
            continue
        if (b"\0" + env).find(b"\0" + needle) >= 0 or env.startswith(needle):
            found.append(int(entry))
    return found


def _group_alive(pgid):
    """Whether any process, a zombie included, is still in process group pgid."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        if int(stat.rsplit(")", 1)[1].split()[2]) == pgid:
            return True
    return False


def _kill_group(proc, grace=3.0):
    """Ends the process group proc leads: SIGTERM, then SIGKILL after `grace`.

    Once proc is reaped its number is free again, and signalling it as a group
    could hit someone else's processes. So the group is signalled only while
    proc is not reaped yet or a member of its group is left, either of which
    keeps the number taken.
    """
    def signal_group(signum):
        if proc.poll() is None or _group_alive(proc.pid):
            try:
                os.killpg(proc.pid, signum)
            except (ProcessLookupError, PermissionError):
                pass

    if proc.poll() is None:
        signal_group(signal.SIGTERM)
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
    signal_group(signal.SIGKILL)
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass


# --- Session -------------------------------------------------------------------------


class Session:
    """Display, bus, folders, web server and shells of one test.

    name: used for the artifact folder (screenshots, logs).
    window_manager: run openbox on the display.
    server: start the test web server at once (False: the server is down until
    start_server()).
    screen: the virtual screen, WIDTHxHEIGHTxDEPTH.
    env: more environment for every process of the session.
    monitor_scale: the monitor's scale: under X11 GDK_SCALE for every process;
    under Wayland the compositor's own, with its layout in logical pixels (as
    GNOME with fractional scaling does it, the layout GTK 3 reads right).
    backend: "x11" (Xvfb) or "wayland" (headless mutter on its own Wayland
    socket, no X server; window_manager has no meaning there, the compositor
    manages windows); None: KX_E2E_BACKEND's, x11 when it is unset.
    """

    def __init__(self, name, window_manager=False, server=True, screen="1920x1080x24", env=None,
                 backend=None, monitor_scale=1):
        self.name = name
        self.backend = backend or BACKEND
        if self.backend not in ("x11", "wayland"):
            raise ValueError(f"unknown display backend {self.backend!r}")
        self.window_manager = window_manager
        self.start_server_at_once = server
        self.screen = screen
        self.extra_env = dict(env or {})
        self.monitor_scale = monitor_scale
        if monitor_scale != 1 and self.backend == "x11":
            self.extra_env["GDK_SCALE"] = str(monitor_scale)
        self.marker = f"KX_E2E_SESSION={uuid.uuid4().hex}"
        self.server = TestServer(PORT)
        self._procs = []
        self._shells = []
        self.tmp = None
        self.env = None
        self.display = None
        self.artifacts = ARTIFACTS / name
        self._a11y_bus = None
        self._remote_input = None

    @property
    def wayland(self):
        """Whether this session runs under Wayland (headless mutter)."""
        return self.backend == "wayland"

    def _x11_only(self, what, why):
        if self.wayland:
            raise NotUnderWayland(f"{what} does not exist under Wayland: {why}")

    # Context management.

    def __enter__(self):
        if not SHELL or not PORT:
            raise RuntimeError("KX_E2E_SHELL and KX_E2E_PORT must be set (run through ctest)")
        try:
            self._setup()
        except BaseException:
            self._teardown()
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        leftovers = self._teardown()
        if exc_type is None:
            # In an instrumented build a sanitizer's report is a fault of the
            # shell's even when the test saw nothing wrong.
            reports = [shell.stderr_path for shell in self._shells
                       if SANITIZER_REPORT.search(shell.stderr)]
            if reports:
                raise AssertionError(f"sanitizer reports in {', '.join(map(str, reports))}")
        if leftovers and exc_type is None:
            raise AssertionError(f"processes left behind by the shell: {leftovers}")
        return False

    def _setup(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="kx-e2e-"))
        if self.artifacts.exists():
            shutil.rmtree(self.artifacts)
        self.artifacts.mkdir(parents=True)
        home = self.tmp / "home"
        runtime = self.tmp / "runtime"
        for d in (home, runtime, home / ".config", home / ".local/share", home / ".cache"):
            d.mkdir(parents=True, exist_ok=True)
        runtime.chmod(0o700)
        key, value = self.marker.split("=", 1)
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "LANG": "C.UTF-8",
            "HOME": str(home),
            "XDG_CONFIG_HOME": str(home / ".config"),
            "XDG_DATA_HOME": str(home / ".local/share"),
            "XDG_CACHE_HOME": str(home / ".cache"),
            "XDG_RUNTIME_DIR": str(runtime),
            "XDG_DATA_DIRS": "/usr/share",
            "XDG_CONFIG_DIRS": "/etc/xdg",
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            key: value,
            # An instrumented build's shells run with the sanitizer settings
            # the run was given (README: the whole tree instrumented).
            **{k: v for k, v in os.environ.items() if k in SANITIZER_SETTINGS},
            **self.extra_env,
        }
        if self.wayland:
            # The compositor talks to the session bus, so the bus comes first.
            # Windows are read over the accessibility bus: the shell's bridge
            # to it stays on.
            del self.env["NO_AT_BRIDGE"], self.env["GTK_A11Y"]
            self._start_bus()
            self._start_mutter(runtime)
            self._start_a11y_bus()
        else:
            self._start_xvfb()
            self._start_bus()
        if self.window_manager and self.backend == "x11":
            self._start_openbox()
        if self.start_server_at_once:
            self.server.start()

    def _spawn(self, argv, **kwargs):
        # The session's own processes end with the test process even when it is
        # killed before its clean-up runs (a runner's time limit, Ctrl-C twice):
        # setpriv asks the kernel to signal them when their parent goes.
        proc = subprocess.Popen(["setpriv", "--pdeathsig", "TERM", "--", *argv],
                                env=kwargs.pop("env", self.env), start_new_session=True,
                                **kwargs)
        self._procs.append(proc)
        return proc

    def _read_line_from(self, argv, what, timeout=WAIT):
        """Starts argv with a pipe on fd 3... and returns the first line it writes there."""
        r, w = os.pipe()
        try:
            with open(self.artifacts / f"{what}.log", "wb") as log:
                proc = self._spawn([a.replace("{fd}", str(w)) for a in argv], pass_fds=(w,),
                                   stdout=subprocess.DEVNULL, stderr=log)
        finally:
            os.close(w)
        deadline = time.monotonic() + timeout
        data = b""
        os.set_blocking(r, False)
        try:
            while b"\n" not in data:
                if time.monotonic() > deadline or proc.poll() is not None:
                    raise RuntimeError(f"{what} did not start")
                try:
                    chunk = os.read(r, 4096)
                except BlockingIOError:
                    time.sleep(0.02)
                    continue
                if not chunk:
                    time.sleep(0.02)
                    continue
                data += chunk
        finally:
            os.close(r)
        return data.split(b"\n", 1)[0].decode().strip()

    def _start_xvfb(self):
        # On a loaded machine Xvfb now and then gives up while compiling its
        # keymap (xkbcomp is a process of its own) and exits before it names
        # its display: that says nothing about the shell, so it is tried again.
        for attempt in range(3):
            try:
                number = self._read_line_from(
                    ["Xvfb", "-displayfd", "{fd}", "-screen", "0", self.screen, "-nolisten",
                     "tcp", "-noreset"], "xvfb")
                break
            except RuntimeError:
                if attempt == 2 or self._procs[-1].poll() is None:
                    raise
        self.display = f":{number}"
        self.env["DISPLAY"] = self.display
        self._xvfb = self._procs[-1]

    def _start_mutter(self, runtime):
        width, height = self.screen.split("x")[:2]
        # The compositor's settings, in a key file of its own: new windows
        # centred (a place a click can find, as no program can ask where a
        # window is) and a key for full screen, which GNOME leaves unbound.
        settings = self.tmp / "mutter-config"
        keyfile = settings / "glib-2.0" / "settings" / "keyfile"
        keyfile.parent.mkdir(parents=True)
        scaled = ""
        if self.monitor_scale != 1:
            # Scales are offered in logical pixels only with this on; windows
            # as large as a small screen are not maximised for them, as
            # openbox does not under X11.
            scaled = "experimental-features=['scale-monitor-framebuffer']\nauto-maximize=false\n"
        keyfile.write_text("[org/gnome/mutter]\ncenter-new-windows=true\n" + scaled + "\n"
                           "[org/gnome/desktop/wm/keybindings]\n"
                           "toggle-fullscreen=['<Super>F11']\n")
        env = dict(self.env, GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=str(settings))
        with open(self.artifacts / "mutter.log", "wb") as log:
            self._mutter = self._spawn(
                ["mutter", "--headless", "--wayland", "--no-x11", "--wayland-display",
                 "wayland-kx", "--virtual-monitor", f"{width}x{height}"],
                env=env, stdout=subprocess.DEVNULL, stderr=log)
        self.poll(lambda: (runtime / "wayland-kx").exists() or self._mutter.poll() is not None,
                  WAIT, "mutter's Wayland socket")
        if self._mutter.poll() is not None:
            raise RuntimeError("mutter did not start")
        if self.monitor_scale != 1:
            self._scale_monitor(self.monitor_scale)
        self.env.update({"WAYLAND_DISPLAY": "wayland-kx", "GDK_BACKEND": "wayland"})
        self.env.pop("DISPLAY", None)

    def _scale_monitor(self, scale):
        """The virtual monitor at `scale`, through mutter's DisplayConfig."""
        call = ["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig",
                "--object-path", "/org/gnome/Mutter/DisplayConfig", "--method",
                "org.gnome.Mutter.DisplayConfig."]

        def state():
            return self.run(call[:-1] + [call[-1] + "GetCurrentState"]).stdout

        current = self.poll(lambda: state() or None, WAIT, "mutter's monitors")
        serial = re.match(r"\(uint32 (\d+),", current).group(1)
        connector, mode = re.search(r"\(\('([^']+)'.*?\[\('([^']+)'", current).groups()
        self.run(call[:-1] + [call[-1] + "ApplyMonitorsConfig", serial, "1",
                              f"[(0, 0, {float(scale)}, 0, true, [('{connector}', '{mode}', "
                              "@a{sv} {})])]", "{'layout-mode': <uint32 1>}"])
        self.poll(lambda: f"(0, 0, {float(scale)}," in state(), WAIT, f"the monitor at scale {scale}")

    def _start_bus(self):
        busdir = self.tmp / "bus"
        busdir.mkdir()
        config = self.tmp / "session.conf"
        config.write_text(DBUS_CONFIG.format(dir=busdir))
        address = self._read_line_from(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address={fd}"], "dbus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_a11y_bus(self):
        if self._a11y_bus is not None:
            return
        self._a11y_bus = self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def address():
            reply = self.run(["dbus-send", "--session", "--print-reply=literal",
                              "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                             check=False)
            return reply.returncode == 0 and reply.stdout.strip()

        reply = self.poll(address, WAIT, "the accessibility bus")
        if self.wayland:
            # Named directly, windows stay readable for a shell started without
            # the session bus.
            self.env["AT_SPI_BUS_ADDRESS"] = reply
        # The registry, which the bus would otherwise start for the first
        # program that needs it, outside the session's processes.
        self._spawn(["/usr/libexec/at-spi2-registryd"], env=dict(self.env, AT_SPI_BUS_ADDRESS=reply),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def registry_up():
            return "true" in self.run(
                ["dbus-send", f"--bus={reply}", "--print-reply=literal",
                 "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.atspi.Registry"],
                check=False).stdout

        self.poll(registry_up, WAIT, "the accessibility registry")

    def _start_openbox(self):
        with open(self.artifacts / "openbox.log", "wb") as log:
            self._spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=log)
        self.poll(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self._xprop_root(), WAIT,
                  "openbox")

    def _xprop_root(self):
        return self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout

    def _teardown(self):
        for shell in self._shells:
            _kill_group(shell.proc)
        if self._remote_input is not None:
            self._remote_input.stdin.close()
            self._remote_input.stdout.close()
        # The accessibility bus and the registry it started belong to the
        # session, not to the shell: they end first, so they are not taken
        # for processes the shell left behind.
        if self._a11y_bus is not None:
            for pid in _pids_with_marker(self.marker):
                if pid != self._a11y_bus.pid and self._is_descendant_of_any(
                        pid, {self._a11y_bus.pid}):
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            _kill_group(self._a11y_bus)
        # WebKit's helper processes end when the shell is gone; give them time
        # before counting what was left behind.
        leftovers = []
        deadline = time.monotonic() + LEFTOVER_WAIT
        while True:
            leftovers = [p for p in _pids_with_marker(self.marker)
                         if not any(p == proc.pid for proc in self._procs)]
            if not leftovers or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        described = [self._describe(p) for p in leftovers]
        for p in leftovers:
            try:
                os.kill(p, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.server.stop()
        for proc in reversed(self._procs):
            _kill_group(proc)
        # Anything still carrying the marker (for example a bus service) goes too.
        for p in _pids_with_marker(self.marker):
            try:
                os.kill(p, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
        return described

    @staticmethod
    def _describe(pid):
        try:
            cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ")
            return f"{pid} {cmdline.decode(errors='replace')}"
        except OSError:
            return str(pid)

    # Utilities.

    def run(self, argv, check=True, timeout=WAIT, **kwargs):
        return subprocess.run(argv, env=kwargs.pop("env", self.env), capture_output=True,
                              text=True, check=check, timeout=timeout, **kwargs)

    @staticmethod
    def poll(fn, timeout, what, interval=0.1):
        deadline = time.monotonic() + timeout
        while True:
            value = fn()
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"waited {timeout} s for {what}")
            time.sleep(interval)

    def stop_display(self):
        """Ends the X server or the compositor, as the end of a desktop session does."""
        _kill_group(self._mutter if self.wayland else self._xvfb)

    # Web server.

    def start_server(self):
        self.server.start()

    def stop_server(self):
        self.server.stop()

    def wait_for_report(self, predicate=lambda r: True, timeout=WAIT):
        return self.server.wait_for("reports", predicate, timeout, "report")

    def wait_for_request(self, predicate, timeout=WAIT):
        return self.server.wait_for("requests", predicate, timeout, "request")

    def wait_for_page_size(self, width, height, timeout=WAIT):
        """Waits until the page under /dashboard reports a viewport of width x
        height after a resize; the shell's window has taken the size by then."""
        return self.wait_for_report(lambda r: r.get("kind") == "resize" and (
            r["innerWidth"], r["innerHeight"]) == (width, height), timeout)

    # The shell.

    def start_shell(self, args=(), binary=None, env=None):
        index = len(self._shells)
        out = self.artifacts / f"shell{index}.stdout"
        err = self.artifacts / f"shell{index}.stderr"
        proc_env = dict(self.env if env is None else env)
        with open(out, "wb") as stdout, open(err, "wb") as stderr:
            proc = subprocess.Popen([binary or SHELL, *args], env=proc_env,
                                    start_new_session=True, stdout=stdout, stderr=stderr)
        shell = Shell(proc, out, err)
        self._shells.append(shell)
        return shell

    def shell_leftovers(self, shell, timeout=LEFTOVER_WAIT):
        """Processes of the session that outlive `shell` (which must have ended)
        other than the session's own display, buses (and what they started, the
        accessibility registry) and window manager."""
        own = {proc.pid for proc in self._procs}
        others = {s.pid for s in self._shells if s is not shell and s.running()}

        def remaining():
            return [p for p in _pids_with_marker(self.marker) if p not in own and p not in others
                    and not self._is_descendant_of_any(p, others | own)]

        try:
            self.poll(lambda: not remaining(), timeout, "the shell's processes to end")
        except TimeoutError:
            pass
        return [self._describe(p) for p in remaining()]

    @staticmethod
    def _is_descendant_of_any(pid, ancestors):
        while pid > 1:
            if pid in ancestors:
                return True
            try:
                stat = Path(f"/proc/{pid}/stat").read_text()
            except OSError:
                return False
            pid = int(stat.rsplit(")", 1)[1].split()[1])
        return False

    @property
    def state_file(self):
        return Path(self.env["XDG_CONFIG_HOME"]) / APP_ID / ".window-state.json"

    def read_state(self):
        return json.loads(self.state_file.read_text())

    # Windows as a user sees them.

    def windows(self, name=None):
        """Shown top-level windows with a title (by title when name is given):
        XWindow under X11, WaylandWindow under Wayland."""
        if not self.wayland:
            return self.xwindows(name)
        width, height = (int(v) for v in self.screen.split("x")[:2])
        found = []
        for w in self.a11y("windows"):
            if not w["title"] or (name is not None and w["title"] != name):
                continue
            fills = w["frame"] == [width, height]
            found.append(WaylandWindow(w["title"], w["width"], w["height"],
                                       fills and w["titlebar"] is not None,
                                       fills and w["titlebar"] is None, w["active"],
                                       w["titlebar"] or 0))
        return found

    def a11y(self, *args, check=True):
        """Runs fixtures/a11y_tool.py in the session; JSON answers come back
        parsed, others as the finished process."""
        result = self.run(["/usr/bin/python3", str(FIXTURES_DIR / "a11y_tool.py"), *args],
                          check=check)
        if args[0] in ("boxes", "page", "windows", "menu-items"):
            return json.loads(result.stdout)
        return result

    def xwindows(self, name=None):
        """Visible top-level windows of the shell (by title when name is given);
        under Wayland the same as windows()."""
        if self.wayland:
            return self.windows(name)
        argv = ["xdotool", "search", "--onlyvisible"]
        argv += ["--name", f"^{name}$"] if name else ["--class", "."]
        result = self.run(argv, check=False)
        windows = []
        for line in result.stdout.split():
            info = self.window_info(int(line))
            if info and (name is not None or info.title):
                windows.append(info)
        return windows

    def window_info(self, xid):
        wininfo = self.run(["xwininfo", "-id", str(xid)], check=False)
        if wininfo.returncode != 0:
            return None
        fields = {}
        for line in wininfo.stdout.splitlines():
            if ":" in line:
                k, v = line.split(":", 1)
                fields[k.strip()] = v.strip()
        name = self.run(["xdotool", "getwindowname", str(xid)], check=False).stdout.rstrip("\n")
        state = self.run(["xprop", "-id", str(xid), "_NET_WM_STATE"], check=False).stdout
        states = tuple(s.strip() for s in state.split("=", 1)[1].split(",")) if "=" in state else ()
        try:
            return XWindow(xid, name, int(fields["Absolute upper-left X"]),
                           int(fields["Absolute upper-left Y"]), int(fields["Width"]),
                           int(fields["Height"]), states)
        except (KeyError, ValueError):
            return None

    def wait_for_window(self, name="Korvexa", timeout=WAIT, predicate=lambda w: True):
        def found():
            for w in self.windows(name):
                if predicate(w):
                    return w
            return None

        return self.poll(found, timeout, f"window {name!r}")

    def close_window(self, window):
        """What the close button does: ask the window to close (WM_DELETE_WINDOW;
        under Wayland the compositor's close, xdg_toplevel.close, by its key
        Alt+F4 to the window, which must be the focused one)."""
        if self.wayland:
            self._compositor_key(window, "alt+F4")
            return
        _send_client_message(self.display, window.xid, "WM_PROTOCOLS",
                             ["WM_DELETE_WINDOW", 0], to_root=False)

    def _compositor_key(self, window, chord):
        """A key of mutter's own to window: it acts on the focused window, so
        the window is waited for to have the keyboard first."""
        self.remote_input()
        self.wait_for_window(window.title, predicate=lambda w: w.active)
        self.press(chord)

    def set_wm_state(self, window, on, *atoms):
        """Asks the window manager to add or remove _NET_WM_STATE atoms (at most
        two), as its title-bar buttons and keys do."""
        self._x11_only("_NET_WM_STATE", "the compositor's keys change the state there "
                       "(set_maximized, set_fullscreen)")
        data = [1 if on else 0, *atoms, *([0] * (2 - len(atoms))), 1]
        _send_client_message(self.display, window.xid, "_NET_WM_STATE", data, to_root=True)

    def set_maximized(self, window, on=True):
        if self.wayland:
            self._compositor_key(window, "super+Up" if on else "super+Down")
            return
        self.set_wm_state(window, on, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")

    def set_fullscreen(self, window, on=True):
        if self.wayland:
            # The compositor's key toggles: it is pressed only for a change.
            current = self.wait_for_window(window.title)
            if current.fullscreen != on:
                self._compositor_key(window, "super+F11")
            return
        self.set_wm_state(window, on, "_NET_WM_STATE_FULLSCREEN")

    # Keys and clicks under Wayland.

    def remote_input(self):
        """The session's remote-desktop keyboard and pointer (Wayland), started
        on first use: until then headless mutter's seat has no keyboard, and
        no window is active."""
        if not self.wayland:
            raise RuntimeError("remote input is the Wayland session's; X11 uses xdotool")
        if self._remote_input is None:
            r, w = os.pipe()
            try:
                with open(self.artifacts / "remote-input.log", "wb") as log:
                    proc = self._spawn(["/usr/bin/python3", str(FIXTURES_DIR / "remote_input.py"),
                                        str(w)], pass_fds=(w,), stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=log, text=True)
            finally:
                os.close(w)
            with os.fdopen(r) as ready:
                if ready.readline().strip() != "ready":
                    raise RuntimeError("the remote-desktop session did not start; see "
                                       f"{self.artifacts / 'remote-input.log'}")
            self._remote_input = proc
        return self._remote_input

    def _remote(self, command):
        proc = self.remote_input()
        proc.stdin.write(command + "\n")
        proc.stdin.flush()
        answer = proc.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError(f"remote input {command!r}: {answer or 'no answer'}")

    def press(self, *keys):
        """Key chords in xdotool's names ("ctrl+comma", "Return") to the focused window."""
        if self.wayland:
            self._remote("press " + " ".join(keys))
        else:
            self.run(["xdotool", "key", "--clearmodifiers", *keys])

    def hold(self, chord, seconds):
        """Holds a key chord (xdotool's names) down for `seconds`, as a user
        does, for the keyboard's repeat; then lets it go."""
        if self.wayland:
            self._remote(f"hold {chord} {seconds}")
        else:
            self.run(["xdotool", "keydown", chord, "sleep", str(seconds), "keyup", chord])

    def click(self, window, x, y, button=1):
        """A real click of the user's mouse inside `window` at (x, y) of its
        content; button: 1 left, 2 middle, 3 right."""
        if not self.wayland:
            # No --sync: it waits for the pointer to move, which never happens
            # when it is there already. The X server keeps the two requests in
            # order anyway.
            self.run(["xdotool", "mousemove", str(window.x + x), str(window.y + y), "click",
                      str(button)])
            return
        # mutter centres new windows here (see _start_mutter): the content
        # starts below the title bar of the centred window.
        width, height = (int(v) for v in self.screen.split("x")[:2])
        if window.fullscreen:
            left, top = 0, 0
        elif window.maximized:
            left, top = 0, window.titlebar
        else:
            left = (width - window.width) // 2
            top = (height - window.height - window.titlebar) // 2 + window.titlebar
        self._remote(f"click {left + x} {top + y} {button}")

    def frame_extents(self, window):
        """The frame the window manager put around window: (left, right, top,
        bottom) from _NET_FRAME_EXTENTS, zeros where it set none."""
        self._x11_only("frame extents", "the compositor tells no program about a window's frame")
        out = self.run(["xprop", "-id", str(window.xid), "_NET_FRAME_EXTENTS"], check=False).stdout
        if "=" not in out:
            return (0, 0, 0, 0)
        return tuple(int(v) for v in out.split("=", 1)[1].split(","))

    def outer_rect(self, window):
        """(x, y, width, height) of window with its frame, on the screen."""
        self._x11_only("a window's place on the screen", "the compositor places windows "
                       "and tells no program where")
        left, right, top, bottom = self.frame_extents(window)
        return (window.x - left, window.y - top, window.width + left + right,
                window.height + top + bottom)

    def start_weston(self, width=1280, height=720, scale=1):
        """A headless Wayland compositor in the session; returns (socket name,
        log path). The log holds the compositor's side of every client's
        protocol messages ("[proto] client ... rq xdg_toplevel@N.set_app_id(...)")."""
        socket_name = f"wayland-kx-{uuid.uuid4().hex[:8]}"
        log = self.artifacts / "weston.log"
        # Its own clients (the panel, the on-screen keyboard) are its business
        # and end with its process group: without the session's marker they do
        # not count as left behind by the shell.
        key = self.marker.split("=", 1)[0]
        env = {k: v for k, v in self.env.items() if k != key}
        with open(self.artifacts / "weston.stderr", "wb") as err:
            self._spawn(["weston", "--backend=headless-backend.so", f"--socket={socket_name}",
                         "--no-config", "--idle-time=0", "--use-pixman", f"--width={width}",
                         f"--height={height}", f"--scale={scale}", "--logger-scopes=log,proto",
                         f"--log={log}"], env=env, stdout=subprocess.DEVNULL, stderr=err)
        path = Path(self.env["XDG_RUNTIME_DIR"]) / socket_name
        self.poll(path.exists, WAIT, "weston's socket")
        return socket_name, log

    def screenshot(self, name):
        """The whole screen: saved as <artifacts>/<name>.png, returned as an Image.
        One capture, written out here: tests poll with this against deadlines."""
        self._x11_only("a screenshot of the screen", "mutter shares the screen only over "
                       "PipeWire, which the test machines do not run")
        ppm = self.artifacts / f"{name}.ppm"
        self.run(["import", "-display", self.display, "-window", "root", "-depth", "8",
                  f"ppm:{ppm}"])
        data = ppm.read_bytes()
        ppm.unlink()
        image = _parse_ppm(data)
        _write_png(self.artifacts / f"{name}.png", image)
        return image


def _write_png(path, image):
    """An 8-bit RGB PNG of image: rows unfiltered, zlib does the work."""
    stride = image.width * 3
    raw = b"".join(b"\0" + image.pixels[y * stride:(y + 1) * stride] for y in range(image.height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))

    header = struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                     + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def _parse_ppm(data):
    fields = []
    i = 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] != b"\n":
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    i += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("expected an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return Image(width, height, data[i:i + width * height * 3])
