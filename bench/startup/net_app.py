"""A real-size web application behind an emulated internet link, for the
network start-up benchmark (net_run.py) and the soak run (bench/soak/soak.py).

The application: every page under /dashboard loads two widely used libraries
from the npm registry — the ag-grid-community data grid (2.0 MB minified) and
Apache ECharts (1.1 MB) — plus a small script of its own, fetches 20 000 rows
of bookkeeping data from /api/rows with the session cookie, fills a grid with
them and draws two charts. Once all three are drawn (and a frame has gone by)
it posts {"kind": "ready", "t": <Date.now()>} to /report; the benchmark
compares that wall-clock stamp with the one it took just before starting the
program, so the report's own trip over the slow link is not counted.

It is served the way such an application is served across the internet:
HTTP/1.1 with keep-alive over TLS, HSTS, gzip for text, the libraries under
versioned names with "Cache-Control: public, max-age=31536000, immutable",
the pages "no-cache" with an ETag (a warm start revalidates them with a 304),
the data "no-store". The first page sets a session cookie.

The link: a proxy (SlowLink) sits on port 443 between the programs and the
TLS server. The kernel here has no netem, so the proxy emulates it in user
space:
  - connection set-up: whatever a new connection sends is held for one round
    trip (40 ms) first, as if the TCP handshake had crossed the link (the
    kernel completes the real handshake on loopback at once);
  - every byte then crosses in each direction with half a round trip (20 ms)
    of delay, so a request and its response cost one round trip, a TLS 1.3
    handshake one more;
  - each direction is one 50 Mbit/s link shared by all connections: a chunk
    waits until the link has sent what came before it and then takes
    len * 8 / 50e6 s to "send".
The libraries are fetched once with `npm pack` into the build folder.

Name lookups cross the link too: a name server (SlowDns) on the private
loopback answers app.korvexa.test one round trip (40 ms) after each question.

The hosts are made real only inside a private network and mount namespace
(enter_private_world): a test CA lies over the system's CA bundle there, an
/etc/resolv.conf points at SlowDns, nothing outside the run sees either.
"""

import asyncio
import gzip
import hashlib
import json
import os
import random
import shutil
import ssl
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

HOST = "app.korvexa.test"
ORIGIN = f"https://{HOST}"
RTT_S = 0.040
RATE_BPS = 50e6
ROWS = 20000

# Pinned, so every run fetches the same bytes.
LIBRARIES = {
    "ag-grid-community": ("36.2.0", "package/dist/ag-grid-community.min.js"),
    "echarts": ("6.1.0", "package/dist/echarts.min.js"),
}
PAGES = ("overzicht", "facturen", "rapportage", "relaties")


# --- The libraries ----------------------------------------------------------------

def fetch_libraries(cache_dir):
    """name -> bytes of each library, fetched once with npm into cache_dir."""
    cache_dir = Path(cache_dir)
    cache_dir.mkdir(parents=True, exist_ok=True)
    out = {}
    for name, (version, member) in LIBRARIES.items():
        target = cache_dir / f"{name}-{version}.min.js"
        if not target.exists():
            if not shutil.which("npm"):
                sys.exit("net bench: npm is missing (apt-get install npm), needed once to "
                         f"fetch {name}@{version}")
            subprocess.run(["npm", "pack", "--silent", f"{name}@{version}"], cwd=cache_dir,
                           check=True, stdout=subprocess.DEVNULL)
            tgz = cache_dir / f"{name}-{version}.tgz"
            with tarfile.open(tgz) as archive:
                data = archive.extractfile(member).read()
            tmp = target.with_suffix(".part")
            tmp.write_bytes(data)
            tmp.rename(target)
            tgz.unlink()
        out[name] = target.read_bytes()
    return out


# --- The application's own files ----------------------------------------------------

PAGE = """<!doctype html>
<html lang="nl"><head><meta charset="utf-8">
<title>{title} – Korvexa</title>
<link rel="stylesheet" href="/assets/app.{css_tag}.css">
<script defer src="/assets/ag-grid-community.{grid_tag}.min.js"></script>
<script defer src="/assets/echarts.{charts_tag}.min.js"></script>
<script defer src="/assets/app.{js_tag}.js"></script>
</head><body data-page="{page}" data-soak="{soak}">
<header><strong>Korvexa</strong><nav>{nav}</nav></header>
<main>
<section class="grid"><div id="grid"></div></section>
<section class="charts"><div id="chart-omzet"></div><div id="chart-soort"></div></section>
</main></body></html>
"""

CSS = b"""
body { margin: 0; font: 14px sans-serif; background: #f6f5fb; color: #1a1140; }
header { display: flex; gap: 24px; align-items: center; padding: 10px 20px; background: #1a1140; color: #fff; }
header a { color: #d9d4ff; margin-right: 14px; }
main { display: grid; grid-template-columns: 3fr 2fr; gap: 16px; padding: 16px; }
#grid { height: 720px; }
.charts div { height: 350px; background: #fff; margin-bottom: 16px; }
"""

# Draws the page, reports "ready", and under soak keeps the page busy the way a
# user's day does: grid refreshes, a download now and then, a notification now
# and then, then on to the next page.
APP_JS = r"""
(function () {
  "use strict";
  var page = document.body.dataset.page;
  var soak = document.body.dataset.soak === "1";
  var report = function (r) {
    r.page = page;
    return fetch("/report", {method: "POST", body: JSON.stringify(r), keepalive: true,
                             headers: {"content-type": "application/json"}});
  };
  var marks = {};
  var mark = function (name) { marks[name] = Math.round(performance.now()); };
  var rows = function () {
    return fetch("/api/rows?page=" + page, {credentials: "include"}).then(function (r) {
      mark("rowsHeaders");
      return r.json();
    }).then(function (data) { mark("rows"); return data; });
  };
  agGrid.ModuleRegistry.registerModules([agGrid.AllCommunityModule]);
  var grid = null, omzet = null, soort = null;
  function charts(data) {
    var months = new Array(12).fill(0), kinds = {};
    for (var i = 0; i < data.length; i++) {
      months[data[i].maand - 1] += data[i].bedrag;
      kinds[data[i].soort] = (kinds[data[i].soort] || 0) + data[i].bedrag;
    }
    omzet.setOption({animation: false, xAxis: {type: "category",
      data: ["jan", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec"]},
      yAxis: {type: "value"}, series: [{type: "bar", data: months}]});
    soort.setOption({animation: false, series: [{type: "pie", data: Object.keys(kinds).map(
      function (k) { return {name: k, value: kinds[k]}; })}]});
  }
  function draw(data) {
    if (!grid) {
      grid = agGrid.createGrid(document.getElementById("grid"), {
        rowData: data, animateRows: false,
        columnDefs: [{field: "nummer"}, {field: "datum"}, {field: "relatie"},
                     {field: "omschrijving", flex: 1}, {field: "soort"},
                     {field: "bedrag", type: "rightAligned"}, {field: "btw"}]});
      omzet = echarts.init(document.getElementById("chart-omzet"));
      soort = echarts.init(document.getElementById("chart-soort"));
    } else {
      grid.setGridOption("rowData", data);
    }
    charts(data);
  }
  var frame = function () {
    return new Promise(function (ok) { requestAnimationFrame(function () { setTimeout(ok); }); });
  };
  var pause = function (ms) { return new Promise(function (ok) { setTimeout(ok, ms); }); };
  var loaded = new Promise(function (ok) {
    if (document.readyState === "complete") ok(); else addEventListener("load", ok);
  });
  var visit = Number(sessionStorage.getItem("kx-visit") || "0") + 1;
  sessionStorage.setItem("kx-visit", String(visit));
  mark("appScript");
  loaded.then(function () { mark("load"); });
  Promise.all([rows(), loaded]).then(function (r) {
    mark("drawStart");
    draw(r[0]);
    mark("drawEnd");
    return frame();
  }).then(function () {
    // Where the time went, for --verbose: the navigation's own timing, relative
    // to its start, and the start itself on the wall clock.
    var nav = performance.getEntriesByType("navigation")[0] || {};
    ["requestStart", "responseStart", "responseEnd", "domInteractive"].forEach(function (k) {
      if (nav[k]) marks[k] = Math.round(nav[k]);
    });
    return report({kind: "ready", t: Date.now(), visit: visit,
                   origin: Math.round(performance.timeOrigin), marks: marks});
  }).then(function () {
    if (soak) busy();
  });

  async function busy() {
    for (var i = 0; i < 3; i++) {
      await pause(4000);
      draw(await rows());
      grid.setGridOption("quickFilterText", i % 2 ? "" : "factuur " + (visit % 9));
    }
    if (visit % 4 === 0) {
      var a = document.createElement("a");
      a.href = "/api/export.csv?visit=" + visit;
      a.download = "export-" + visit + ".csv";
      document.body.appendChild(a);
      a.click();
      a.remove();
    }
    if (visit % 3 === 0 && typeof window.__KORVEXA_INVOKE__ === "function") {
      window.__KORVEXA_INVOKE__("desktop_notify", {title: "Nieuwe factuur",
        body: "Factuur " + visit + " is betaald", path: "/dashboard/facturen"}).catch(
        function () {});
    } else if (visit % 3 === 0 && window.Notification) {
      try { new Notification("Nieuwe factuur", {body: "Factuur " + visit}); } catch (e) {}
    }
    await pause(2000);
    await report({kind: "soak-step", visit: visit});
    var pages = ["overzicht", "facturen", "rapportage", "relaties"];
    location.assign("/dashboard/" + pages[visit % pages.length]);
  }
})();
"""


def make_rows(seed):
    rnd = random.Random(seed)
    names = ["Bakkerij de Vries", "Jansen Installatie", "Visser & Zn", "Smit Advies",
             "Mulder Transport", "Bos Bouw", "De Boer Zorg", "Peters ICT"]
    kinds = ["omzet", "inkoop", "kosten", "btw", "loon"]
    return [{"nummer": 2026000 + i, "datum": f"2026-{1 + i % 12:02d}-{1 + i % 28:02d}",
             "relatie": names[rnd.randrange(len(names))],
             "omschrijving": f"factuur {i % 97} regel {rnd.randrange(1000)}",
             "soort": kinds[rnd.randrange(len(kinds))], "maand": 1 + i % 12,
             "bedrag": round(rnd.uniform(5, 5000), 2), "btw": rnd.choice([0, 9, 21])}
            for i in range(ROWS)]


class Asset:
    def __init__(self, data, content_type, cache_control):
        self.data = data
        self.gzipped = gzip.compress(data, 6) if content_type.split(";")[0] in (
            "text/html", "text/css", "text/javascript", "application/json", "text/csv") else None
        self.content_type = content_type
        self.cache_control = cache_control
        self.etag = '"' + hashlib.sha256(data).hexdigest()[:20] + '"'


def tag(data):
    return hashlib.sha256(data).hexdigest()[:10]


class App:
    """What the server answers; `reports` collects the pages' posts."""

    def __init__(self, libraries, soak=False):
        immutable = "public, max-age=31536000, immutable"
        grid, charts = libraries["ag-grid-community"], libraries["echarts"]
        app_js, css = APP_JS.encode(), CSS
        self.assets = {
            f"/assets/ag-grid-community.{tag(grid)}.min.js":
                Asset(grid, "text/javascript", immutable),
            f"/assets/echarts.{tag(charts)}.min.js": Asset(charts, "text/javascript", immutable),
            f"/assets/app.{tag(app_js)}.js": Asset(app_js, "text/javascript", immutable),
            f"/assets/app.{tag(css)}.css": Asset(css, "text/css", immutable),
        }
        for page in PAGES:
            nav = "".join(f'<a href="/dashboard/{p}">{p.capitalize()}</a>' for p in PAGES)
            html = PAGE.format(title=page.capitalize(), css_tag=tag(css), grid_tag=tag(grid),
                               charts_tag=tag(charts), js_tag=tag(app_js), page=page,
                               soak="1" if soak else "0", nav=nav).encode()
            asset = Asset(html, "text/html; charset=utf-8", "no-cache")
            self.assets[f"/dashboard/{page}"] = asset
            if page == PAGES[0]:
                self.assets["/dashboard"] = asset
        self.rows = [Asset(json.dumps(make_rows(seed)).encode(), "application/json", "no-store")
                     for seed in range(4)]
        self.rows_served = 0
        self.reports = []
        # (wall-clock time, method, path) of every request as it reached the server.
        self.requests = []
        # Every answer, for --verbose: what went over which connection (the
        # proxy's port towards the server names it), whether that connection's
        # TLS session was resumed, and whether the request carried the cookie.
        self.answers = []
        self.changed = threading.Condition()
        self.started = time.time()

    def add_report(self, report):
        with self.changed:
            report["seq"] = len(self.reports)
            self.reports.append(report)
            self.changed.notify_all()

    def wait_for(self, predicate, timeout):
        """The first report that predicate accepts (each carries its "seq")."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for r in self.reports:
                    if predicate(r):
                        return r
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("no such report from the page")
                self.changed.wait(left)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    app = None  # set per server

    def log_message(self, *args):
        pass

    def _send(self, status, asset=None, extra=()):
        self.app.answers.append({
            "t": time.time(), "method": self.command, "path": self.path.split("?", 1)[0],
            "status": status, "connection": self.client_address[1],
            "resumed": getattr(self.connection, "session_reused", None),
            "cookie": "kx_session=" in self.headers.get("Cookie", "")})
        self.send_response(status)
        body = b""
        if asset is not None:
            self.send_header("Content-Type", asset.content_type)
            self.send_header("Cache-Control", asset.cache_control)
            self.send_header("ETag", asset.etag)
            if status == 200:
                body = asset.data
                if asset.gzipped and "gzip" in self.headers.get("Accept-Encoding", ""):
                    body = asset.gzipped
                    self.send_header("Content-Encoding", "gzip")
                self.send_header("Vary", "Accept-Encoding")
        for name, value in extra:
            self.send_header(name, value)
        # As a deployment over HTTPS does; a warm start should find it kept.
        self.send_header("Strict-Transport-Security", "max-age=31536000")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        app = self.app
        app.requests.append((time.time(), self.command, self.path))
        if path == "/favicon.ico":
            return self._send(204, extra=[("Cache-Control", "no-store")])
        if path == "/api/rows":
            app.rows_served += 1
            return self._send(200, app.rows[app.rows_served % len(app.rows)])
        if path == "/api/export.csv":
            lines = "".join(f"{i};factuur {i};{i * 3.5:.2f}\n" for i in range(30000))
            visit = self.path.rsplit("=", 1)[-1]
            return self._send(200, Asset(lines.encode(), "text/csv", "no-store"),
                              [("Content-Disposition",
                                f'attachment; filename="export-{visit}.csv"')])
        asset = app.assets.get(path)
        if asset is None:
            return self._send(404, extra=[("Cache-Control", "no-store")])
        extra = []
        if path.startswith("/dashboard") and "kx_session=" not in self.headers.get("Cookie", ""):
            extra.append(("Set-Cookie", "kx_session=%s; Path=/; Secure; HttpOnly; SameSite=Lax"
                          % os.urandom(8).hex()))
        if self.headers.get("If-None-Match") == asset.etag:
            return self._send(304, asset, extra)
        return self._send(200, asset, extra)

    do_HEAD = do_GET

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.app.requests.append((time.time(), "POST", self.path))
        if self.path == "/report":
            try:
                self.app.add_report(json.loads(body))
            except ValueError:
                pass
        self._send(204, extra=[("Cache-Control", "no-store")])


def start_server(app, context, port):
    """The TLS server on 127.0.0.1:port, in a thread of its own."""
    handler = type("AppHandler", (Handler,), {"app": app})
    httpd = ThreadingHTTPServer(("127.0.0.1", port), handler)
    httpd.daemon_threads = True
    # The handshake runs in the request's own thread, on its first read.
    httpd.socket = context.wrap_socket(httpd.socket, server_side=True,
                                       do_handshake_on_connect=False)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd


# --- The emulated link ---------------------------------------------------------------

def _serve_in_thread(setup):
    """An event loop in a daemon thread of its own, running forever once the
    coroutine setup() returns has finished there; returns the loop and that
    coroutine's result."""
    loop = asyncio.new_event_loop()
    ready = threading.Event()
    made = []

    def run():
        asyncio.set_event_loop(loop)
        made.append(loop.run_until_complete(setup()))
        ready.set()
        loop.run_forever()

    threading.Thread(target=run, daemon=True).start()
    ready.wait()
    return loop, made[0]


class _Direction:
    """One way of the link: a shared serialiser at RATE_BPS, then RTT/2 of flight."""

    def __init__(self, rate, one_way):
        self.rate = rate
        self.one_way = one_way
        self.free_at = 0.0

    def arrival(self, now, size):
        start = max(now, self.free_at)
        self.free_at = start + size * 8 / self.rate
        return self.free_at + self.one_way


class SlowLink:
    """A TCP proxy from 127.0.0.1:listen_port to 127.0.0.1:target_port with the
    round trip and bandwidth of the module's docstring. Runs in its own thread."""

    def __init__(self, listen_port, target_port, rtt=RTT_S, rate=RATE_BPS):
        self.listen_port, self.target_port, self.rtt = listen_port, target_port, rtt
        self.up = _Direction(rate, rtt / 2)
        self.down = _Direction(rate, rtt / 2)
        self.connections = 0
        self.loop, self.server = _serve_in_thread(
            lambda: asyncio.start_server(self._connection, "127.0.0.1", self.listen_port))

    async def _connection(self, client_r, client_w):
        self.connections += 1
        loop = asyncio.get_running_loop()
        # Nothing the client sent may reach the server before the handshake would have.
        hold_until = loop.time() + self.rtt
        try:
            server_r, server_w = await asyncio.open_connection("127.0.0.1", self.target_port)
        except OSError:
            client_w.close()
            return
        await asyncio.gather(self._pump(client_r, server_w, self.up, hold_until),
                             self._pump(server_r, client_w, self.down, hold_until),
                             return_exceptions=True)
        for w in (client_w, server_w):
            w.close()

    async def _pump(self, reader, writer, direction, hold_until):
        loop = asyncio.get_running_loop()
        queue = asyncio.Queue()

        async def deliver():
            while True:
                at, data = await queue.get()
                delay = at - loop.time()
                if delay > 0:
                    await asyncio.sleep(delay)
                if data is None:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()

        sender = asyncio.ensure_future(deliver())
        try:
            while True:
                data = await reader.read(16384)
                now = max(loop.time(), hold_until)
                if not data:
                    queue.put_nowait((now + direction.one_way, None))
                    break
                queue.put_nowait((direction.arrival(now, len(data)), data))
            await sender
        except (ConnectionError, OSError):
            sender.cancel()


# --- The private world -----------------------------------------------------------------

def in_private_network():
    try:
        lines = Path("/proc/self/net/dev").read_text().splitlines()[2:]
    except OSError:
        return False
    return [line.split(":", 1)[0].strip() for line in lines] == ["lo"]


def reexec_in_private_network():
    """Runs this script again in a network namespace of its own (root only):
    its loopback, port 443 and the names it gives are seen by nothing else."""
    if in_private_network():
        return
    if os.geteuid() != 0:
        sys.exit("net bench: run as root (it makes a private network namespace for its "
                 "https host on port 443)")
    os.execvp("unshare", ["unshare", "--net", "--", "/usr/bin/python3", sys.argv[0],
                          *sys.argv[1:]])


def enter_private_world():
    """The test CA trusted and app.korvexa.test named, in this process's own
    mount namespace; returns the server's SSL context and the base64 SHA-256 of
    its public key (what Chromium's --ignore-certificate-errors-spki-list takes).

    The name is not in /etc/hosts: it is looked up, as across the internet, from
    a name server (SlowDns) that answers one round trip later."""
    os.environ.setdefault("KX_E2E_PUBLIC_HOST", HOST)
    import https_fixtures  # noqa: E402  (the e2e tests' private https world)
    context = https_fixtures.enter_private_https()
    work = Path(tempfile.mkdtemp(prefix="kx-net-names-"))
    (work / "hosts").write_text("127.0.0.1 localhost\n::1 localhost\n")
    (work / "resolv.conf").write_text("nameserver 127.0.0.1\n")
    libc = https_fixtures._libc()
    for name in ("hosts", "resolv.conf"):
        https_fixtures._bind(libc, work / name, f"/etc/{name}")
    return context, _spki_of(context)


class SlowDns:
    """A name server on 127.0.0.1:53 that answers every question one round trip
    after it came, as a resolver across the link would (no cache survives a
    program's start: each looks the name up again). HOST is 127.0.0.1 and has
    no IPv6 address; every other name does not exist. Runs in its own thread."""

    def __init__(self, delay=RTT_S):
        self.delay = delay
        self.questions = 0

        async def listen():
            return await asyncio.get_running_loop().create_datagram_endpoint(
                lambda: _DnsProtocol(self), local_addr=("127.0.0.1", 53))

        self.loop, _ = _serve_in_thread(listen)

    @staticmethod
    def answer(query):
        """The reply to one question (None for anything that is not one)."""
        import struct
        if len(query) < 17:
            return None
        ident, flags, qdcount = struct.unpack(">HHH", query[:6])
        if flags & 0x8000 or qdcount != 1:
            return None
        at, labels = 12, []
        while at < len(query) and query[at]:
            labels.append(query[at + 1:at + 1 + query[at]].decode("ascii", "replace"))
            at += 1 + query[at]
        end = at + 5
        if end > len(query):
            return None
        qtype = struct.unpack(">H", query[at + 1:at + 3])[0]
        question = query[12:end]
        name = ".".join(labels).lower()
        known = name == HOST
        records = [] if not known or qtype != 1 else [
            b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 4) + bytes([127, 0, 0, 1])]
        rcode = 0 if known else 3
        header = struct.pack(">HHHHHH", ident, 0x8180 | (flags & 0x0100) | rcode, 1,
                             len(records), 0, 0)
        return header + question + b"".join(records)


def _spki_of(context):
    """The server certificate's SPKI hash, read back from a handshake with it."""
    server = start_server(App.__new__(App), context, 0)
    port = server.server_address[1]
    client = ssl.create_default_context()
    client.check_hostname = False
    client.verify_mode = ssl.CERT_NONE
    import socket
    with socket.create_connection(("127.0.0.1", port)) as raw:
        with client.wrap_socket(raw, server_hostname=HOST) as tls:
            der = tls.getpeercert(binary_form=True)
    server.shutdown()
    pem = ssl.DER_cert_to_PEM_cert(der).encode()
    key = subprocess.run(["openssl", "x509", "-noout", "-pubkey"], input=pem, check=True,
                         capture_output=True).stdout
    spki = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key,
                          check=True, capture_output=True).stdout
    import base64
    return base64.b64encode(hashlib.sha256(spki).digest()).decode()


class _DnsProtocol(asyncio.DatagramProtocol):
    def __init__(self, server):
        self.server = server
        self.transport = None

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, addr):
        answer = self.server.answer(data)
        if answer:
            self.server.questions += 1
            self.server.loop.call_later(self.server.delay, self.transport.sendto, answer, addr)


# --- Memory of a process tree --------------------------------------------------------

# The tree as the loopback start-up run finds it.
from run import process_tree  # noqa: E402


def tree_memory(root):
    """(PSS MiB, distinct resident pages MiB) of the process tree under root.
    Distinct pages: the union of the physical pages that any process of the
    tree has resident (from /proc/PID/pagemap, root only), so a page shared by
    two of its processes counts once and pages shared with programs outside
    the tree count in full, whatever else runs on the machine."""
    pss = 0
    frames = set()
    page = os.sysconf("SC_PAGE_SIZE")
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                        break
            frames |= _resident_frames(pid, page)
        except OSError:
            continue  # gone meanwhile
    return pss / 1024, len(frames) * page / 2**20


def _resident_frames(pid, page):
    regions = []
    with open(f"/proc/{pid}/smaps") as smaps:
        current = None
        for line in smaps:
            first = line.split(None, 1)[0]
            if "-" in first and not first.endswith(":"):
                lo, hi = (int(x, 16) for x in first.split("-"))
                current = (lo, hi)
            elif first == "Rss:" and current and int(line.split()[1]) > 0:
                regions.append(current)
    frames = set()
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for lo, hi in regions:
            pagemap.seek(lo // page * 8)
            data = pagemap.read((hi - lo) // page * 8)
            for (entry,) in _entries(data):
                if entry >> 63:  # present
                    frames.add(entry & ((1 << 55) - 1))
    return frames


def _entries(data):
    import struct
    return struct.iter_unpack("<Q", data)
