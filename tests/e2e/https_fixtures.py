"""The service's public host over https, for the page bridge's tests.

The access policy admits pages of exactly one host, over https, on the default
port. The bridge builds (KX_E2E_BRIDGE_SHELL, KX_E2E_BRIDGE_HTTP_SHELL) take
KX_E2E_PUBLIC_HOST for that host, and enter_private_https() makes the host
real for this process and everything it starts, and for nothing else:

- a mount namespace of the process's own, in which a CA bundle holding only a
  fresh test CA lies over the system's bundle (libsoup, GnuTLS and libcurl read
  that file; SSL_CERT_FILE is ignored by them) and an /etc/hosts names the
  test hosts on 127.0.0.1;
- in the private network namespace that run_isolated.sh gives each test file:
  a non-loopback address on lo and a default route through it, without which
  WebKit's resolver finds no name and its network monitor reports offline.

It refuses to run outside a network namespace that has nothing but loopback,
so it can never add an address or route to the machine's own.

Also here: an https TestServer, the driver page that lets a test run page
script in the admitted page step by step, and the window's title and icon as
xprop reads them.
"""

import atexit
import ctypes
import json
import os
import queue
import shutil
import ssl
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from harness import Response, Session, TestServer

BRIDGE_SHELL = os.environ.get("KX_E2E_BRIDGE_SHELL", "")
BRIDGE_HTTP_SHELL = os.environ.get("KX_E2E_BRIDGE_HTTP_SHELL", "")
PUBLIC_HOST = os.environ.get("KX_E2E_PUBLIC_HOST", "app.korvexa.test")
# Another site: frames from it are cross-origin inside the service's pages.
OTHER_HOST = "elders.korvexa.test"
PUBLIC_ORIGIN = f"https://{PUBLIC_HOST}"
OTHER_ORIGIN = f"https://{OTHER_HOST}"
# A site of another registrable domain: cross-site, not only cross-origin.
CROSS_SITE_HOST = "vreemd.test"
CROSS_SITE_ORIGIN = f"https://{CROSS_SITE_HOST}"

_CLONE_NEWNS = 0x00020000
_MS_BIND = 4096
_MS_REC = 16384
_MS_PRIVATE = 1 << 18

_state = {}


def _libc():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mount.argtypes = [ctypes.c_char_p] * 3 + [ctypes.c_ulong, ctypes.c_void_p]
    return libc


def _check(result, what):
    if result != 0:
        err = ctypes.get_errno()
        raise OSError(err, f"{what}: {os.strerror(err)}")


def _bind(libc, source, target):
    _check(libc.mount(str(source).encode(), str(target).encode(), None, _MS_BIND, None),
           f"bind-mounting {source} over {target}")


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def _make_certificates(work):
    """A test CA, and a server certificate it signed for both test hosts."""
    _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-days", "2", "-subj", "/CN=Korvexa e2e test CA", "-keyout", "ca.key",
             "-out", "ca.crt", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign", cwd=work)
    _openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-subj", f"/CN={PUBLIC_HOST}", "-keyout", "server.key", "-out", "server.csr",
             cwd=work)
    (work / "ext.cnf").write_text(
        f"subjectAltName=DNS:{PUBLIC_HOST},DNS:{OTHER_HOST},DNS:{CROSS_SITE_HOST}\n"
        "extendedKeyUsage=serverAuth\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "2", "-extfile", "ext.cnf", "-out", "server.crt",
             cwd=work)


def _in_private_network():
    """A network namespace made for this test has the loopback device only."""
    try:
        lines = Path("/proc/self/net/dev").read_text().splitlines()[2:]
    except OSError:
        return False
    return [line.split(":", 1)[0].strip() for line in lines] == ["lo"]


def enter_private_https():
    """Sets up the private https world once per process (call it from
    setUpModule, before any thread or child starts); returns the SSL context
    of the test hosts' server."""
    if "context" in _state:
        return _state["context"]
    if os.geteuid() != 0 or not _in_private_network():
        raise RuntimeError("the bridge tests need root in a private network namespace: "
                           "run them through ctest (run_isolated.sh)")
    libc = _libc()
    _check(libc.unshare(_CLONE_NEWNS), "unshare(CLONE_NEWNS)")
    # Nothing mounted from here on may show in the machine's namespace.
    _check(libc.mount(b"none", b"/", None, _MS_REC | _MS_PRIVATE, None), "making / private")

    work = Path(tempfile.mkdtemp(prefix="kx-e2e-https-"))
    atexit.register(shutil.rmtree, work, True)
    _make_certificates(work)
    _bind(libc, work / "ca.crt", "/etc/ssl/certs/ca-certificates.crt")
    (work / "hosts").write_text(f"127.0.0.1 localhost {PUBLIC_HOST} {OTHER_HOST} "
                                f"{CROSS_SITE_HOST}\n"
                                "::1 localhost\n")
    _bind(libc, work / "hosts", "/etc/hosts")
    for argv in (["ip", "link", "set", "lo", "up"],
                 ["ip", "addr", "add", "10.213.0.1/32", "dev", "lo"],
                 ["ip", "route", "add", "default", "via", "10.213.0.1", "dev", "lo"]):
        subprocess.run(argv, check=True, capture_output=True,
                       env={"PATH": "/usr/sbin:/sbin:/usr/bin:/bin"})

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(work / "server.crt", work / "server.key")
    _state["context"] = context
    return context


class HttpsServer(TestServer):
    """The harness's test server, speaking https on port 443 for both test hosts."""

    def __init__(self, context, port=443):
        super().__init__(port)
        self.context = context

    @property
    def origin(self):
        return PUBLIC_ORIGIN

    def start(self):
        super().start()
        # No client can have connected yet: the shell is not running. The
        # handshake happens on the first read, in the request's own thread, so
        # a connection that never says anything holds up no other.
        self._httpd.socket = self.context.wrap_socket(self._httpd.socket, server_side=True,
                                                      do_handshake_on_connect=False)


# --- The driver page ----------------------------------------------------------------

# Every page under /dashboard of the bridge tests: it reports once with what it
# sees, forwards every page event the shell raises, and then runs the steps the
# test hands it (GET /next-step, an async function body), reporting each
# outcome. With ?bridge=1 it sets the bridge flag; with ?frame=URL it embeds
# that page.
DRIVER_PAGE = """<!doctype html>
<html lang="nl"><head><meta charset="utf-8"><title>Brugtest</title></head>
<body style="margin:0;background:#2e7d32">
<script>
(function () {
  "use strict";
  const query = new URLSearchParams(location.search);
  if (query.get("bridge") === "1") window.__kxDesktopBridge = true;
  const send = (r) => fetch("/report", {method: "POST", body: JSON.stringify(r),
                                        headers: {"content-type": "application/json"}});
  for (const type of ["kx:desktop-command", "kx:desktop-open"]) {
    window.addEventListener(type, (e) => send({
      kind: "event", type: e.type, detail: e.detail, detailType: typeof e.detail,
      bubbles: e.bubbles, cancelable: e.cancelable, href: location.href}));
  }
  const frameSrc = query.get("frame");
  if (frameSrc) {
    const frame = document.createElement("iframe");
    frame.src = frameSrc;
    document.body.appendChild(frame);
  }
  const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
  async function run(step) {
    const report = {kind: "step", id: step.id};
    try {
      const value = await new AsyncFunction(step.code)();
      report.ok = true;
      report.value = value === undefined ? null : value;
    } catch (e) {
      report.ok = false;
      report.errorType = typeof e;
      report.error = typeof e === "string" ? e : String(e);
    }
    // A navigation the shell blocks cancels the page's requests, also one
    // that starts while this report is on its way: it is sent again, and the
    // loop goes on whatever happens to it.
    for (let tries = 0; tries < 50; tries++) {
      try {
        await send(report);
        return;
      } catch (e) {
        await pause(100);
      }
    }
  }
  const pause = (ms) => new Promise((ok) => setTimeout(ok, ms));
  async function loop() {
    for (;;) {
      let step = null;
      // The server answers a poll within 5 s; one that never settles is given up.
      const abort = new AbortController();
      const watchdog = setTimeout(() => abort.abort(), 15000);
      try {
        const r = await fetch("/next-step", {cache: "no-store", signal: abort.signal});
        if (r.status === 200) step = await r.json();
      } catch (e) {
        await pause(100);
      } finally {
        clearTimeout(watchdog);
      }
      if (step) await run(step);
    }
  }
  send({kind: "page", href: location.href, invoke: typeof window.__KORVEXA_INVOKE__})
      .then(loop);
})();
</script></body></html>
"""


class PageDriver:
    """Runs page script in the driver page, one step at a time."""

    def __init__(self, server):
        self._steps = queue.Queue()
        self._lock = threading.Lock()
        self._count = 0
        # When each /next-step still being answered arrived, by a serial number.
        self._polls = {}
        self._poll_serial = 0
        self._polls_changed = threading.Condition(self._lock)
        page = lambda req: Response(200, DRIVER_PAGE.encode(), "text/html; charset=utf-8")
        server.routes["/dashboard"] = page
        server.routes["/dashboard/*"] = page
        server.routes["/next-step"] = self._next

    def _next(self, req):
        with self._lock:
            self._poll_serial += 1
            serial = self._poll_serial
            self._polls[serial] = time.monotonic()
        try:
            step = self._steps.get(timeout=5)
        except queue.Empty:
            return Response(204)
        finally:
            with self._lock:
                del self._polls[serial]
                self._polls_changed.notify_all()
        return Response(200, json.dumps(step).encode(), "application/json")

    def settle(self, timeout=30):
        """Waits until every /next-step that arrived before now has been
        answered. A top-level navigation that starts (even one the shell then
        blocks) cancels the page's pending requests; the server still waits on
        such a request and would hand the next step to a page that no longer
        listens."""
        now = time.monotonic()
        with self._lock:
            if not self._polls_changed.wait_for(
                    lambda: all(at > now for at in self._polls.values()), timeout):
                raise TimeoutError(f"page polls still open after {timeout} s")

    def start(self, code):
        """Hands `code` (the body of an async function) to the page; returns the
        step's id. For a step that leaves the page, whose report never comes."""
        with self._lock:
            self._count += 1
            step = {"id": self._count, "code": code}
        self._steps.put(step)
        return step["id"]

    def run(self, session, code, timeout=20):
        """Runs `code` in the page; returns the report: {"ok": True, "value": ...}
        or {"ok": False, "error", "errorType"}."""
        step = self.start(code)
        return session.wait_for_report(
            lambda r: r.get("kind") == "step" and r.get("id") == step, timeout)

    def read(self, session, code, timeout=20):
        """run() for a step that only reads: on a loaded machine the web process
        may cancel the page's pending poll for a blocked navigation only after
        settle() looked, and a step handed to that poll is lost; a read is then
        simply asked again."""
        try:
            return self.run(session, code, timeout)
        except TimeoutError:
            self.settle()
            return self.run(session, code, timeout)

    def invoke(self, session, command, args=None):
        """Calls the invoke function with `command` and `args` (given to the page
        as JSON); returns the step's report."""
        call = f"window.__KORVEXA_INVOKE__({json.dumps(command)}"
        call += ")" if args is None else f", {json.dumps(args)})"
        return self.run(session, f"return await {call};")


# --- The window as xprop shows it ---------------------------------------------------


def window_title(session, xid):
    """_NET_WM_NAME of the window, as a text."""
    out = session.run(["xprop", "-id", str(xid), "-notype", "_NET_WM_NAME"], check=False).stdout
    if " = " not in out:
        return None
    # xprop quotes the value and escapes quotation marks and backslashes.
    return json.loads(out.split(" = ", 1)[1].strip())


def window_icons(session, xid):
    """_NET_WM_ICON of the window: a list of (width, height, [ARGB, ...])."""
    out = session.run(["xprop", "-id", str(xid), "-notype", "-f", "_NET_WM_ICON", "32c",
                       "=$0+", "_NET_WM_ICON"], check=False, timeout=30).stdout
    if "=" not in out:
        return []
    values = [int(v) for v in out.split("=", 1)[1].split(",") if v.strip()]
    icons = []
    i = 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        icons.append((w, h, values[i + 2:i + 2 + w * h]))
        i += 2 + w * h
    return icons


def argb(value):
    return (value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


def dialogs_over(session, xid):
    """Visible windows that stand over the window `xid` (their WM_TRANSIENT_FOR
    is `xid`), as (xid, title) pairs."""
    found = []
    result = session.run(["xdotool", "search", "--onlyvisible", "--name", "."], check=False)
    for line in result.stdout.split():
        out = session.run(["xprop", "-id", line, "WM_TRANSIENT_FOR"], check=False).stdout
        if out.split("#")[-1].strip() == hex(xid):
            name = session.run(["xdotool", "getwindowname", line], check=False).stdout
            found.append((int(line), name.rstrip("\n")))
    return found


class BridgeSession(Session):
    """A Session whose web server is the https server of the test hosts, with
    the driver page under /dashboard; start shells with binary=BRIDGE_SHELL."""

    def __init__(self, name, context, **kwargs):
        super().__init__(name, **kwargs)
        self.server = HttpsServer(context)
        self.driver = PageDriver(self.server)
