#!/usr/bin/python3
"""The splash page's behaviour in a real WebKitGTK web view, outside the shell.

Serves the page files under the shell's own scheme with the page security
policy the shell sends (printed by print_page_policy), puts a configuration
object in place the way the shell's init script does, and points `base` at
small loopback servers that answer, fail or hang. Needs a display and a
session bus:

    dbus-run-session --config-file=session-bus.conf -- \
        xvfb-run -a splash_page_test.py --policy-tool PATH [--screenshots DIR]
"""

import argparse
import json
import re
import socket
import subprocess
import sys
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import urlencode

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
gi.require_version("Soup", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gio, Gtk, Soup, WebKit2  # noqa: E402,F401 (GdkX11: get_xid)

FRONTEND = Path(__file__).resolve().parents[1]
SCHEME = "korvexa-app"
START_URL = f"{SCHEME}://korvexa.localhost/index.html"
PUBLIC_ORIGIN = "https://app.korvexa.nl"
MIME = {
    "/index.html": "text/html; charset=utf-8",
    "/splash.js": "text/javascript",
    "/splash.css": "text/css",
    "/icon.png": "image/png",
}
UNREACHABLE = "Korvexa is nu niet bereikbaar. We proberen het elke 10 seconden opnieuw."
OFFLINE = "Je bent offline. We proberen het elke 10 seconden opnieuw."

OPTIONS = argparse.Namespace(policy_tool=None, screenshots=None)

# Waits end as soon as their condition holds, so this limit only counts when a
# test fails; it is sized for a loaded two-core machine. Timings the page is
# expected to keep are measured on the page's own clock instead.
WAIT = 60


# --- Servers the page's `base` points at ---------------------------------------

class AppServer:
    """Answers every request over kept-alive HTTP/1.1 connections; /favicon.ico
    with an error status, which must still count as reachable. Records what it
    was asked for and over which connection (the client's port). Listens on
    `sock` (see closed_port) when given, else on a port of its own."""

    def __init__(self, sock=None):
        requests = self.requests = []

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                requests.append((time.monotonic(), self.path, dict(self.headers),
                                 self.client_address[1]))
                if self.path.startswith("/favicon.ico"):
                    body, status = b"kapot", 500
                else:
                    body, status = b"<!doctype html><title>app</title><p>app", 200
                self.send_response(status)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler, bind_and_activate=False)
        if sock is None:
            self.httpd.server_bind()
        else:
            self.httpd.socket.close()
            self.httpd.socket = sock
            self.httpd.server_address = sock.getsockname()
        self.httpd.server_activate()
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.base = f"http://127.0.0.1:{self.port}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def favicon_requests(self):
        return [r for r in self.requests if r[1].startswith("/favicon.ico")]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class HangingServer:
    """Accepts connections and never answers."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.base = f"http://127.0.0.1:{self.port}"
        self.held = []
        self.closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.closed:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(conn)

    def close(self):
        self.closed = True
        self.sock.close()
        for conn in self.held:
            conn.close()


def closed_port():
    """A socket bound to a free loopback port that does not listen: connections
    to the port are refused, and no other program can take the port in the
    meantime, as it could between finding a free port and using it."""
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    return sock


# --- The web view --------------------------------------------------------------

def spin(seconds):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        context.iteration(False)
        time.sleep(0.005)


def wait_until(predicate, timeout):
    end = time.monotonic() + timeout
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        if predicate():
            return True
        time.sleep(0.01)
    return predicate()


def policy_for(path, app_origin):
    out = subprocess.run([OPTIONS.policy_tool, path, app_origin], check=True,
                         capture_output=True, text=True)
    return out.stdout.strip()


class SplashView:
    """One window with a web view on the splash page, under a given configuration."""

    current_origin = PUBLIC_ORIGIN  # app origin the scheme handler's policy names
    context = None

    @classmethod
    def setup_context(cls):
        cls.context = WebKit2.WebContext.new()
        cls.context.register_uri_scheme(SCHEME, cls._answer)
        security = cls.context.get_security_manager()
        security.register_uri_scheme_as_secure(SCHEME)
        security.register_uri_scheme_as_cors_enabled(SCHEME)

    @classmethod
    def _answer(cls, request):
        path = request.get_path()
        data = (FRONTEND / path.lstrip("/")).read_bytes() if path in MIME else b"nee"
        stream = Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(data))
        response = WebKit2.URISchemeResponse.new(stream, len(data))
        if path in MIME:
            response.set_content_type(MIME[path])
        else:
            response.set_status(404, "Not Found")
        headers = Soup.MessageHeaders.new(Soup.MessageHeadersType.RESPONSE)
        headers.append("Content-Security-Policy", policy_for(path, cls.current_origin))
        response.set_http_headers(headers)
        request.finish_with_response(response)

    def __init__(self, config, query="", spy=True, offline=False):
        SplashView.current_origin = config["base"] if config else PUBLIC_ORIGIN
        manager = WebKit2.UserContentManager.new()
        prelude = []
        if config is not None:
            # As the shell's init script does it.
            prelude.append(
                "Object.defineProperty(window, '__KORVEXA_DESKTOP__', {value: Object.freeze("
                + json.dumps(config) + "), writable: false, configurable: false});")
        if spy == "block":
            # Records the probe without letting it leave the machine.
            prelude.append("""
              window.__probes = [];
              window.fetch = function (url, init) {
                window.__probes.push({url: String(url), mode: init.mode, cache: init.cache,
                                      signal: init.signal instanceof AbortSignal});
                return Promise.reject(new TypeError('blocked by the test'));
              };""")
        elif spy:
            # Also notes, on the page's clock, when each probe started and settled.
            prelude.append("""
              window.__probes = [];
              var realFetch = window.fetch;
              window.fetch = function (url, init) {
                var probe = {url: String(url), mode: init.mode, cache: init.cache,
                             signal: init.signal instanceof AbortSignal, at: Date.now(),
                             settled: null};
                window.__probes.push(probe);
                var answer = realFetch.apply(this, arguments);
                var settle = function () { probe.settled = Date.now(); };
                answer.then(settle, settle);
                return answer;
              };""")
        if offline:
            prelude.append(
                "Object.defineProperty(Navigator.prototype, 'onLine', {get: () => false});")
        prelude.append("""
          window.__violations = [];
          document.addEventListener('securitypolicyviolation', function (e) {
            window.__violations.push(e.violatedDirective + ' ' + e.blockedURI);
          });""")
        manager.add_script(WebKit2.UserScript.new(
            "\n".join(prelude), WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START, None, None))
        self.view = WebKit2.WebView(web_context=SplashView.context, user_content_manager=manager)
        self.window = Gtk.Window()
        self.window.set_default_size(1100, 700)
        self.window.add(self.view)
        self.window.show_all()
        self.view.load_uri(START_URL + query)

    def js(self, script):
        box = {}

        def done(view, result):
            try:
                box["value"] = view.evaluate_javascript_finish(result)
            except GLib.Error as error:
                box["error"] = error

        self.view.evaluate_javascript(script, -1, None, None, None, done)
        if not wait_until(lambda: box, WAIT):
            raise AssertionError(f"script gave no answer in {WAIT} s: {script}")
        if "error" in box:
            raise AssertionError(f"script failed: {box['error'].message}: {script}")
        value = box["value"]
        return None if value.is_undefined() else json.loads(value.to_json(0))

    def uri(self):
        return self.view.get_uri()

    def on_splash(self):
        return self.uri().startswith(START_URL.split("/index.html")[0])

    def card_state(self):
        return self.js("""({
          loading: !document.getElementById('loading').hidden,
          offline: !document.getElementById('offline').hidden,
          loadingShown: getComputedStyle(document.getElementById('loading')).display !== 'none',
          offlineShown: getComputedStyle(document.getElementById('offline')).display !== 'none',
          status: document.getElementById('status').textContent,
          disabled: document.getElementById('retry').disabled,
          focused: document.activeElement && document.activeElement.id,
          foot: document.getElementById('foot').textContent,
          probes: window.__probes ? window.__probes.length : -1,
          violations: window.__violations,
        })""")

    def wait_loaded(self, timeout):
        """The splash page itself, not the empty document before it, has loaded."""
        return wait_until(lambda: self.on_splash() and self.js(
            "!!document.getElementById('ended') && document.readyState === 'complete'"), timeout)

    def wait_offline(self, timeout):
        return wait_until(
            lambda: self.on_splash() and self.js(
                "!!document.getElementById('offline') && "
                "!document.getElementById('offline').hidden") is True, timeout)

    def screenshot(self, name):
        if not OPTIONS.screenshots:
            return
        spin(0.6)  # let the card's entrance animation finish
        Path(OPTIONS.screenshots).mkdir(parents=True, exist_ok=True)
        xid = self.window.get_window().get_xid()
        subprocess.run(["import", "-window", str(xid),
                        str(Path(OPTIONS.screenshots) / f"{name}.png")], check=True)

    def close(self):
        self.window.destroy()
        spin(0.05)


def config_for(base, start_path="/dashboard", version="0.1.1"):
    return {"base": base, "platform": "linux", "startPath": start_path, "version": version}


# --- Tests ---------------------------------------------------------------------

class SplashPageTest(unittest.TestCase):
    def setUp(self):
        self.cleanups = []

    def tearDown(self):
        for fn in reversed(self.cleanups):
            fn()

    def server(self, sock=None):
        server = AppServer(sock)
        self.cleanups.append(server.close)
        return server

    def closed_port(self):
        sock = closed_port()
        self.cleanups.append(sock.close)
        return sock

    def open(self, *args, **kwargs):
        view = SplashView(*args, **kwargs)
        self.cleanups.append(view.close)
        return view

    def test_reachable_server_replaces_the_page_with_the_start_path(self):
        server = self.server()
        started_ms = time.time() * 1000
        view = self.open(config_for(server.base, "/dashboard/start?x=1"))
        self.assertTrue(wait_until(lambda: view.uri() == server.base + "/dashboard/start?x=1", WAIT),
                        view.uri())
        finished_ms = time.time() * 1000
        # One probe, carrying the time of the check; its error status did not matter.
        probes = server.favicon_requests()
        self.assertEqual(len(probes), 1)
        stamp = re.fullmatch(r"/favicon\.ico\?desktop=(\d+)", probes[0][1])
        self.assertIsNotNone(stamp, probes[0][1])
        self.assertTrue(started_ms - 1 <= int(stamp.group(1)) <= finished_ms + 1)
        # The splash page's history entry was replaced, not pushed.
        self.assertFalse(view.view.can_go_back())
        # The page went over the connection the check opened: the engine keeps
        # requests without credentials on connections of their own, so a check
        # without them would cost the start a second connection set-up.
        page = [r for r in server.requests if r[1] == "/dashboard/start?x=1"]
        self.assertEqual([r[3] for r in page], [probes[0][3]])

    def test_target_path_comes_from_to_then_start_path_then_default(self):
        cases = [
            # (to parameter or None, startPath, expected path)
            ("/dashboard/facturen?jaar=2024", "/dashboard", "/dashboard/facturen?jaar=2024"),
            ("/x y", "/dashboard", "/x%20y"),
            ("//elsewhere.example/", "/dashboard/s", "/dashboard/s"),
            ("/dashboard\\..\\x", "/dashboard/s", "/dashboard/s"),
            ("", "/dashboard/s", "/dashboard/s"),
            ("dashboard/x", "/dashboard/s", "/dashboard/s"),
            (None, "/dashboard/s", "/dashboard/s"),
            (None, "//evil.example", "/dashboard"),
            (None, "dashboard", "/dashboard"),
            ("//elsewhere.example", "/a\\b", "/dashboard"),
        ]
        server = self.server()
        for to, start_path, expected in cases:
            with self.subTest(to=to, start_path=start_path):
                query = "" if to is None else "?" + urlencode({"offline": "1", "to": to})
                view = self.open(config_for(server.base, start_path), query=query)
                self.assertTrue(wait_until(lambda: not view.on_splash(), WAIT))
                self.assertEqual(view.uri(), server.base + expected)
                view.close()

    def test_unreachable_server_shows_the_offline_card_and_retries_every_ten_seconds(self):
        closed = self.closed_port()
        base = f"http://127.0.0.1:{closed.getsockname()[1]}"
        view = self.open(config_for(base, "/dashboard/terug", version="9.8.7"))
        self.assertTrue(view.wait_offline(WAIT))
        state = view.card_state()
        self.assertEqual(state["loading"], False)
        self.assertEqual(state["loadingShown"], False)
        self.assertEqual(state["offlineShown"], True)
        self.assertEqual(state["status"], UNREACHABLE)
        self.assertEqual(state["disabled"], False)
        self.assertEqual(state["focused"], "retry")
        self.assertEqual(state["foot"], "Korvexa 9.8.7")
        self.assertEqual(state["violations"], [])
        probe = view.js("window.__probes[0]")
        self.assertRegex(probe["url"], r"^" + re.escape(base) + r"/favicon\.ico\?desktop=\d+$")
        self.assertEqual((probe["mode"], probe["cache"], probe["signal"]),
                         ("no-cors", "no-store", True))
        view.screenshot("offline")

        # Nothing happens before the retry is due; then the server is back.
        spin(1)
        self.assertEqual(view.card_state()["probes"], 1)
        server = self.server(closed)
        self.assertTrue(wait_until(lambda: not view.on_splash(), WAIT))
        self.assertEqual(view.uri(), base + "/dashboard/terug")
        self.assertEqual(len(server.favicon_requests()), 1)
        # The retry came ten seconds after the failure, both on the page's clock.
        retried_at = int(re.search(r"desktop=(\d+)", server.favicon_requests()[0][1]).group(1))
        waited_ms = retried_at - probe["settled"]
        self.assertGreater(waited_ms, 9500)
        self.assertLess(waited_ms, 15000)

    def test_online_event_checks_at_once_and_offline_system_has_its_own_text(self):
        closed = self.closed_port()
        base = f"http://127.0.0.1:{closed.getsockname()[1]}"
        view = self.open(config_for(base), offline=True)
        self.assertTrue(view.wait_offline(WAIT))
        self.assertEqual(view.card_state()["status"], OFFLINE)
        self.server(closed)
        # The event starts the check there and then, not at the next retry.
        probes = view.js("var before = window.__probes.length;"
                         "window.dispatchEvent(new Event('online'));"
                         "[before, window.__probes.length]")
        self.assertEqual(probes, [1, 2])
        self.assertTrue(wait_until(lambda: not view.on_splash(), WAIT))
        self.assertEqual(view.uri(), base + "/dashboard")

    def test_hanging_request_fails_after_eight_seconds_and_manual_retry_is_guarded(self):
        server = HangingServer()
        self.cleanups.append(server.close)
        view = self.open(config_for(server.base))
        # While the check hangs, the loading card stays.
        self.assertTrue(wait_until(lambda: view.on_splash() and view.js(
            "!!window.__probes && window.__probes.length === 1 && "
            "document.readyState === 'complete'"), WAIT))
        state = view.card_state()
        self.assertEqual((state["loading"], state["offline"]), (True, False))
        view.screenshot("loading")
        self.assertTrue(view.wait_offline(WAIT))
        self.assertEqual(view.card_state()["status"], UNREACHABLE)
        first = view.js("window.__probes[0]")
        self.assertGreaterEqual(first["settled"] - first["at"], 7900)
        self.assertLess(first["settled"] - first["at"], 12000)

        view.js("document.getElementById('retry').click()")
        state = view.card_state()
        self.assertEqual((state["status"], state["disabled"], state["probes"]),
                         ("Verbinden…", True, 2))
        self.assertEqual(state["offline"], True)
        # A second click and an "online" event during the check are ignored.
        view.js("document.getElementById('retry').disabled = false;"
                "document.getElementById('retry').click();"
                "window.dispatchEvent(new Event('online'))")
        self.assertEqual(view.card_state()["probes"], 2)
        self.assertTrue(wait_until(lambda: view.card_state()["status"] == UNREACHABLE, WAIT))
        manual = view.js("window.__probes[1]")
        self.assertGreaterEqual(manual["settled"] - manual["at"], 7900)
        self.assertLess(manual["settled"] - manual["at"], 12000)
        state = view.card_state()
        self.assertEqual((state["disabled"], state["focused"], state["loading"]),
                         (False, "retry", False))
        # The automatic retry that was due during the manual check was replaced by one
        # ten seconds after it.
        spin(3)
        self.assertEqual(view.card_state()["probes"], 2)

    def test_ended_page_waits_for_the_user_then_goes_back_to_its_place(self):
        server = self.server()
        target = "/dashboard/facturen?jaar=2024"
        view = self.open(config_for(server.base),
                         query="?" + urlencode({"ended": "1", "to": target}))
        self.assertTrue(view.wait_loaded(WAIT))
        # Neither time nor the system coming online takes it anywhere.
        view.js("window.dispatchEvent(new Event('online'))")
        spin(2)
        self.assertTrue(view.on_splash())
        state = view.js("""({
          card: [...document.querySelectorAll('.card')].filter(c => !c.hidden).map(c => c.id),
          shown: getComputedStyle(document.getElementById('ended')).display !== 'none',
          title: document.querySelector('#ended .title').textContent,
          lead: document.querySelector('#ended .lead').textContent,
          button: document.getElementById('again').textContent,
          focused: document.activeElement && document.activeElement.id,
          probes: window.__probes.length,
          violations: window.__violations,
        })""")
        self.assertEqual(state, {
            "card": ["ended"],
            "shown": True,
            "title": "De pagina is gestopt",
            "lead": "Korvexa kon deze pagina niet opnieuw laden.",
            "button": "Opnieuw proberen",
            "focused": "again",
            "probes": 0,
            "violations": [],
        })
        self.assertEqual(server.favicon_requests(), [])
        view.screenshot("ended")

        view.js("document.getElementById('again').click()")
        self.assertTrue(wait_until(lambda: not view.on_splash(), WAIT))
        self.assertEqual(view.uri(), server.base + target)
        self.assertEqual(len(server.favicon_requests()), 1)

    def test_ended_page_with_the_server_gone_shows_the_offline_card_and_retries(self):
        closed = self.closed_port()
        base = f"http://127.0.0.1:{closed.getsockname()[1]}"
        view = self.open(config_for(base, "/dashboard/start"), query="?ended=1&to=%2F%2Fevil")
        self.assertTrue(view.wait_loaded(WAIT))
        view.js("document.getElementById('again').click()")
        self.assertTrue(view.wait_offline(WAIT))
        state = view.card_state()
        self.assertEqual((state["status"], state["focused"]), (UNREACHABLE, "retry"))
        self.assertTrue(view.js("document.getElementById('ended').hidden"))
        # The offline card's retries take over; a "to" the path rule refuses
        # gives way to the start path.
        self.server(closed)
        self.assertTrue(wait_until(lambda: not view.on_splash(), WAIT))
        self.assertEqual(view.uri(), base + "/dashboard/start")

    def test_a_lost_connection_card_shows_the_address_and_returns_there_on_the_next_check(self):
        closed = self.closed_port()
        base = f"http://127.0.0.1:{closed.getsockname()[1]}"
        target = "/dashboard/facturen?jaar=2024"
        view = self.open(config_for(base), query="?" + urlencode({"failed": "connection",
                                                                  "to": target}))
        self.assertTrue(view.wait_offline(WAIT))
        state = view.card_state()
        # The load has only just failed: the first check waits its turn.
        self.assertEqual((state["loading"], state["probes"], state["focused"]), (False, 0, "retry"))
        self.assertEqual(view.js("document.getElementById('address').textContent"), base + target)
        self.assertEqual(state["violations"], [])
        view.screenshot("failed_connection")
        self.server(closed)
        self.assertTrue(wait_until(lambda: not view.on_splash(), WAIT))
        self.assertEqual(view.uri(), base + target)

    def test_other_failure_cards_offer_only_what_is_safe_and_never_leave_by_themselves(self):
        server = self.server()
        cases = [
            # (why, query, title, retry shown, address shown)
            ("a form that was not sent", {"failed": "form"}, "Formulier niet verstuurd",
             False, False),
            ("a form with a place handed in by someone else: still no retry",
             {"failed": "form", "to": "/dashboard/boeking"}, "Formulier niet verstuurd",
             False, True),
            ("an untrusted certificate: no way past", {"failed": "certificate", "to": "/dashboard"},
             "Geen veilige verbinding met Korvexa", False, True),
            ("another failure with a place", {"failed": "other", "to": "/dashboard"},
             "Deze pagina kon niet worden geladen", True, True),
            ("a lost connection without a usable place has nowhere to return to",
             {"failed": "connection", "to": "//elders.example/x"},
             "Deze pagina kon niet worden geladen", False, False),
            ("an unknown kind", {"failed": "iets", "to": "/dashboard"},
             "Deze pagina kon niet worden geladen", True, True),
        ]
        for why, query, title, retry, address in cases:
            with self.subTest(why):
                view = SplashView(config_for(server.base), query="?" + urlencode(query))
                try:
                    self.assertTrue(view.wait_loaded(WAIT))
                    view.js("window.dispatchEvent(new Event('online'))")
                    state = view.js("""({
                      cards: [...document.querySelectorAll('.card')].filter(c => !c.hidden)
                               .map(c => c.id),
                      title: document.getElementById('failed-title').textContent,
                      retry: !document.getElementById('failed-retry').hidden,
                      back: !document.getElementById('back').hidden,
                      address: document.getElementById('failed-address').hidden ? null
                               : document.getElementById('failed-address').textContent,
                      probes: window.__probes.length,
                      violations: window.__violations,
                    })""")
                    self.assertEqual(state, {
                        "cards": ["failed"], "title": title, "retry": retry,
                        # A view that has shown nothing before has nothing to go back to.
                        "back": False,
                        "address": server.base + query["to"] if address else None,
                        "probes": 0, "violations": []})
                    if query["failed"] == "certificate":
                        view.screenshot("failed_certificate")
                    spin(1)
                    self.assertTrue(view.on_splash())
                    if retry:
                        view.js("document.getElementById('failed-retry').click()")
                        self.assertTrue(wait_until(lambda: not view.on_splash(), WAIT))
                        self.assertEqual(view.uri(), server.base + query["to"])
                finally:
                    view.close()
        self.assertEqual(server.favicon_requests(), [])

    def test_without_configuration_the_public_origin_is_probed(self):
        view = self.open(None, spy="block")
        self.assertTrue(view.wait_offline(WAIT))
        state = view.card_state()
        self.assertEqual(state["foot"], "")
        self.assertEqual(state["violations"], [])
        probe = view.js("window.__probes[0]")
        self.assertRegex(probe["url"], r"^https://app\.korvexa\.nl/favicon\.ico\?desktop=\d+$")

    def test_styles_and_mark_load_under_the_policy(self):
        closed = self.closed_port()
        view = self.open(config_for(f"http://127.0.0.1:{closed.getsockname()[1]}"))
        self.assertTrue(view.wait_offline(WAIT))
        look = view.js("""({
          background: getComputedStyle(document.body).backgroundColor,
          mark: document.querySelector('img.mark').naturalWidth,
          button: getComputedStyle(document.getElementById('retry')).backgroundColor,
          selectable: getComputedStyle(document.body).webkitUserSelect,
          dragRegion: document.querySelector('.drag').getAttribute('data-kx-drag-region'),
          violations: window.__violations,
        })""")
        self.assertEqual(look, {
            "background": "rgb(26, 17, 64)",
            "mark": 256,
            "button": "rgb(90, 68, 212)",
            "selectable": "none",
            "dragRegion": "",
            "violations": [],
        })

    def test_reduced_motion_stops_the_animations(self):
        settings = Gtk.Settings.get_default()
        settings.props.gtk_enable_animations = False
        self.cleanups.append(lambda: setattr(settings.props, "gtk_enable_animations", True))
        server = HangingServer()
        self.cleanups.append(server.close)
        view = self.open(config_for(server.base))
        self.assertTrue(wait_until(lambda: view.on_splash() and view.js(
            "!!document.querySelector('.bar span')"), WAIT))
        motion = view.js("""({
          reduce: matchMedia('(prefers-reduced-motion: reduce)').matches,
          card: getComputedStyle(document.getElementById('loading')).animationName,
          bar: getComputedStyle(document.querySelector('.bar span')).animationName,
        })""")
        self.assertEqual(motion, {"reduce": True, "card": "none", "bar": "none"})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--policy-tool", required=True)
    parser.add_argument("--screenshots")
    args, rest = parser.parse_known_args()
    OPTIONS.policy_tool, OPTIONS.screenshots = args.policy_tool, args.screenshots
    Gtk.init([])
    SplashView.setup_context()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
