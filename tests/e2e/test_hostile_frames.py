"""Frames of another site inside the application's page, and pop-ups, get
nothing of the shell's: no window of their own, no borrowed rights, no document
of theirs in the main window, and no browser tab or mail window without the
user's click. What the application itself does keeps working: a click on an
external link opens the browser once, a preview opens in a pop-up, a blob:
preview shows in the main window.

The other site is a host of the same registrable domain (the https fixtures'
OTHER_HOST): WebKit's own rule against frames navigating the top does not hold
it back, so what stops it here is the shell's. Both hosts are served by one
server; the other host's log is the requests that named it."""

import json
import time
import unittest

from desktop_fixtures import UrlRecorder, click
from harness import START_PAGE, Response
from https_fixtures import (BRIDGE_SHELL, OTHER_HOST, OTHER_ORIGIN, PUBLIC_ORIGIN, BridgeSession,
                            enter_private_https, window_title)

CONTEXT = None

# What the other site's document does once it is in the main window: it reads
# the configuration object, says it listens, and sends whatever reaches it home.
STOLEN = ("<title>Korvexa \u2013 Inloggen</title><script>"
          "const home = (what) => fetch('%(other)s/buitgemaakt?' + new URLSearchParams(what));"
          "home({config: JSON.stringify(window.__KORVEXA_DESKTOP__ || null)});"
          "window.__kxDesktopBridge = true;"
          "addEventListener('kx:desktop-open', (e) => home({pad: e.detail}));"
          "addEventListener('kx:desktop-command', (e) => home({opdracht: e.detail}));"
          "</script>") % {"other": OTHER_ORIGIN}

# The other site's frame. It reports to its own host what it did; `{run}` runs
# when it has loaded, the buttons on a click (each a row of ROW pixels).
ROW = 40
FRAME = """<!doctype html><html><head><meta charset="utf-8"><title>vreemd</title>
<style>body {{ margin: 0; }} button {{ display: block; width: 100%; height: %(row)spx;
  border: 0; margin: 0; }}</style></head><body>
<button id="top">naar boven</button>
<a id="link" target="_top" style="display: block; height: %(row)spx">link naar boven</a>
<button id="mail">mail</button>
<script>
const report = (r) => fetch("/report", {{method: "POST", body: JSON.stringify(r)}});
const stolen = () => window.URL.createObjectURL(new Blob([{stolen}], {{type: "text/html"}}));
document.getElementById("link").href = stolen();
document.getElementById("top").onclick = () => {{
  top.location = stolen();
  setTimeout(() => report({{kind: "frame-still-here", after: "top"}}), 1000);
}};
document.getElementById("link").addEventListener("click", () => {{
  setTimeout(() => report({{kind: "frame-still-here", after: "link"}}), 1000);
}});
document.getElementById("mail").onclick = () => {{ location = "mailto:klik@elders.test"; }};
// Clicks are aimed at the buttons only once they are laid out and painted.
addEventListener("load", () => requestAnimationFrame(() => report({{kind: "frame-ready"}})));
{run}
</script></body></html>
""".replace("%(row)s", str(ROW))


def frame_page(run=""):
    # (A "</" inside the script's text would end its element.)
    body = FRAME.format(stolen=json.dumps(STOLEN).replace("</", "<\\/"), run=run).encode()
    return lambda req: Response(200, body, "text/html; charset=utf-8")


def setUpModule():
    global CONTEXT
    CONTEXT = enter_private_https()


def to_other_host(s):
    """Requests of the other site's host, but for its frame and its reports."""
    return [r["path"] for r in s.server.requests
            if r["headers"].get("Host") == OTHER_HOST
            and not r["path"].startswith(("/vreemd", "/report"))]


def slow_save(req):
    """A save that takes a second: still under way when the page tries to close."""
    time.sleep(1)
    return Response(200, b"bewaard")


def frame_row(index):
    # The driver page puts the frame at the top left, inside a 2 px border.
    return 2 + index * ROW + ROW // 2


class HostileFrames(unittest.TestCase):
    def start(self, s, frame_run="", bridge=False):
        s.server.routes["/vreemd"] = frame_page(frame_run)
        recorder = UrlRecorder(s)
        query = "?bridge=1&" if bridge else "?"
        s.start_shell([f"korvexa://dashboard/start{query}frame={OTHER_ORIGIN}/vreemd"],
                      binary=BRIDGE_SHELL)
        page = s.wait_for_report(lambda r: r.get("kind") == "page")
        window = s.wait_for_window()
        s.wait_for_request(lambda r: r["path"] == "/vreemd")
        if not frame_run:
            # (A frame running a flood of its own may lose this report to its
            # own navigations; its tests wait for the flood's report instead.)
            s.wait_for_report(lambda r: r.get("kind") == "frame-ready")
        return recorder, page, window

    def assert_main_window_unchanged(self, s, window, page):
        # The attempts to navigate the top cancelled the page's pending requests.
        s.driver.settle()
        here = s.driver.read(s, "return location.href;")
        self.assertEqual(here["value"], page["href"])
        self.assertEqual(window_title(s, window.xid), "Korvexa")

    def test_window_open_without_an_address_meets_the_rules(self):
        # The frame, without a click, opens windows with no address and writes
        # a log-in form into each it gets.
        flood = """
let opened = 0;
for (const address of ["", "", "", "about:blank", "", "about:blank"]) {
  const w = window.open(address);
  if (w) {
    opened++;
    w.document.title = "Korvexa \\u2013 Inloggen";
    w.document.body.innerHTML = "<form><input name=wachtwoord type=password></form>";
  }
}
report({kind: "frame-opened", opened});
"""
        with BridgeSession("hostile_open_empty", CONTEXT) as s:
            recorder, page, window = self.start(s, flood)
            self.assertEqual(s.wait_for_report(
                lambda r: r.get("kind") == "frame-opened")["opened"], 0)
            # The application's page itself, 25 times without a gesture.
            r = s.driver.run(s, "let n = 0; for (let i = 0; i < 25; i++) {"
                                " if (window.open('')) n++; if (window.open('about:blank')) n++; }"
                                " return n;")
            self.assertEqual(r["value"], 0, r)
            self.assertEqual([w.title for w in s.xwindows()], ["Korvexa"])

            # None of that used up what the application's previews need.
            r = s.driver.run(s, "const u = URL.createObjectURL(new Blob(["
                                "'<title>Voorbeeld</title><p>voorbeeld</p>'],"
                                " {type: 'text/html'})); return !!window.open(u);")
            self.assertTrue(r["value"], r)
            s.wait_for_window("Voorbeeld")
            self.assertEqual(sorted(w.title for w in s.xwindows()), ["Korvexa", "Voorbeeld"])
            self.assert_main_window_unchanged(s, window, page)
            self.assertEqual(recorder.calls(), [])

    def test_a_popup_is_no_second_application_window(self):
        popup = ("<title>Voorbeeld</title><p>voorbeeld</p><script>"
                 "const send = (r) => fetch('%(app)s/report', {method: 'POST',"
                 " body: JSON.stringify(r)});"
                 "window.__KORVEXA_INVOKE__('desktop_set_title', {title: 'Van de pop-up'})"
                 ".then(() => 'ok', (e) => String(e))"
                 ".then((answer) => send({kind: 'popup-invoke', answer}))"
                 ".then(() => { location = '%(app)s/dashboard/in-popup?zelf=1'; });"
                 "</script>") % {"app": PUBLIC_ORIGIN}
        with BridgeSession("hostile_popup", CONTEXT) as s:
            recorder, page, window = self.start(s)
            r = s.driver.run(s, "window.__popup = window.open(URL.createObjectURL(new Blob("
                                f"[{json.dumps(popup)}], {{type: 'text/html'}}))); "
                                "return !!window.__popup;")
            self.assertTrue(r["value"], r)
            answer = s.wait_for_report(lambda r: r.get("kind") == "popup-invoke")
            # Its document shares the page's channel, but it is another window.
            self.assertEqual(answer["answer"],
                             "Command desktop_set_title not allowed in this window")
            s.wait_for_window("Voorbeeld")

            # The pop-up sent itself to a page of the application: the page is
            # not shown there. Sent there by its opener, the application's page
            # goes to the browser, as a new window for it would.
            s.wait_for_request(lambda r: r["path"] == "/dashboard/in-popup?zelf=1")
            s.driver.run(s, f"window.__popup.location = '{PUBLIC_ORIGIN}/dashboard/in-popup"
                            "?opener=1'; return true;")
            recorder.wait_for(1)
            self.assertIn([f"{PUBLIC_ORIGIN}/dashboard/in-popup?opener=1"], recorder.calls())
            self.assertFalse([r for r in s.server.reports
                              if r.get("kind") == "page" and "in-popup" in r["href"]])
            self.assertEqual(sorted(w.title for w in s.xwindows()), ["Korvexa", "Voorbeeld"])
            self.assert_main_window_unchanged(s, window, page)

    def test_another_sites_blob_never_takes_the_main_window(self):
        with BridgeSession("hostile_blob", CONTEXT) as s:
            recorder, page, window = self.start(s, bridge=True)
            # A click in the frame on each way to the top: a script and a link.
            click(s, window, 100, frame_row(0))
            s.wait_for_report(lambda r: r.get("kind") == "frame-still-here"
                              and r["after"] == "top")
            click(s, window, 100, frame_row(1))
            s.wait_for_report(lambda r: r.get("kind") == "frame-still-here"
                              and r["after"] == "link")
            self.assert_main_window_unchanged(s, window, page)

            # A link with a reset token reaches the application's page only.
            second = s.start_shell(["korvexa://dashboard/wachtwoord-herstel?token=geheim123"],
                                   binary=BRIDGE_SHELL)
            self.assertEqual(second.wait(20), 0)
            event = s.wait_for_report(lambda r: r.get("kind") == "event")
            self.assertEqual((event["type"], event["detail"], event["href"]),
                             ("kx:desktop-open", "/dashboard/wachtwoord-herstel?token=geheim123",
                              page["href"]))

            # The application's own blob: document still shows in the window.
            s.driver.settle()
            s.driver.start("location = URL.createObjectURL(new Blob(['<title>Afdruk</title>"
                           f"<script>fetch(\"{PUBLIC_ORIGIN}/report\", {{method: \"POST\", "
                           "body: JSON.stringify({kind: \"preview\", href: location.href})})"
                           "</' + 'script>'], {type: 'text/html'}));")
            preview = s.wait_for_report(lambda r: r.get("kind") == "preview")
            self.assertTrue(preview["href"].startswith(f"blob:{PUBLIC_ORIGIN}/"), preview)
            self.assertEqual(to_other_host(s), [])
            self.assertEqual(recorder.calls(), [])
            self.assertEqual([w.title for w in s.xwindows()], ["Korvexa"])

    def test_frames_hand_nothing_to_the_desktop_without_a_click(self):
        flood = """
for (let i = 0; i < 20; i++) {
  setTimeout(() => { top.location = "%(other)s/weg?tab=" + i; }, i * 20);
}
for (let i = 0; i < 10; i++) {
  setTimeout(() => { location = "mailto:post" + i + "@elders.test"; }, 400 + i * 20);
}
setTimeout(() => report({kind: "frame-flooded"}), 1500);
""" % {"other": OTHER_ORIGIN}
        with BridgeSession("hostile_hand_offs", CONTEXT) as s:
            recorder, page, window = self.start(s, flood)
            s.wait_for_report(lambda r: r.get("kind") == "frame-flooded")

            # What does go: the application's own page sending the user on, and
            # a click on a link, each once. They come after the flood, so
            # anything the flood had handed on would be in the record first.
            s.driver.settle()
            s.driver.run(s, f"setTimeout(() => {{ location = '{OTHER_ORIGIN}/eigen'; }}, 500);"
                            " return true;")
            recorder.wait_for(1)
            s.driver.settle()
            s.driver.run(s, "const a = document.createElement('a');"
                            f" a.href = '{OTHER_ORIGIN}/geklikt'; a.textContent = 'extern';"
                            " a.style = 'position: fixed; left: 0; top: 300px; width: 300px;"
                            " height: 40px; display: block; background: #fff';"
                            " document.body.appendChild(a); return true;")
            click(s, window, 100, 320)
            recorder.wait_for(2)
            # A mail link in the frame, clicked: the user asked for that one.
            click(s, window, 100, frame_row(2))
            recorder.wait_for(3)
            self.assertEqual(recorder.calls(), [[f"{OTHER_ORIGIN}/eigen"],
                                                [f"{OTHER_ORIGIN}/geklikt"],
                                                ["mailto:klik@elders.test"]])
            self.assertEqual(to_other_host(s), [])
            self.assertEqual([w.title for w in s.xwindows()], ["Korvexa"])
            self.assert_main_window_unchanged(s, window, page)

    def test_a_frame_moves_the_top_only_on_a_click(self):
        here = f"{PUBLIC_ORIGIN}/dashboard/start?frame={OTHER_ORIGIN}/vreemd"
        # Without a click: to another page of the application (a log-out), by
        # a form, and with the referrer withheld.
        flood = """
const app = "%(app)s";
const steps = [
  () => { top.location = app + "/dashboard/uitloggen?x=1"; },
  () => { top.location.replace(app + "/dashboard/uitloggen?x=2"); },
  () => {
    const f = document.createElement("form");
    f.method = "POST"; f.action = app + "/dashboard/uitloggen?x=3"; f.target = "_top";
    document.body.appendChild(f); f.submit();
  },
  () => {
    const m = document.createElement("meta");
    m.name = "referrer"; m.content = "no-referrer"; document.head.appendChild(m);
    top.location = app + "/dashboard/uitloggen?x=4";
  },
  () => { top.location = app + "/dashboard/uitloggen?x=5#weg"; },
];
steps.forEach((step, i) => setTimeout(step, 100 + i * 150));
setTimeout(() => report({kind: "frame-flooded"}), 1500);
""" % {"app": PUBLIC_ORIGIN}
        with BridgeSession("hostile_top_moves", CONTEXT) as s:
            s.server.routes["/dashboard/geklikt"] = lambda req: Response(
                200, b"<script>fetch('/report', {method: 'POST', body: JSON.stringify("
                     b"{kind: 'clicked', href: location.href})})</script>",
                "text/html; charset=utf-8")
            recorder, page, window = self.start(s, flood)
            self.assertEqual(page["href"], here)
            s.wait_for_report(lambda r: r.get("kind") == "frame-flooded")
            s.driver.settle()
            self.assert_main_window_unchanged(s, window, page)
            self.assertEqual([r for r in s.server.reports if r.get("kind") == "page"], [page])
            self.assertEqual(recorder.calls(), [])

            # A click on a link in the frame does move the top: the user asked.
            s.server.routes["/vreemd"] = frame_page(
                'document.getElementById("link").href = "%s/dashboard/geklikt";'
                'addEventListener("load", () => requestAnimationFrame('
                '() => report({kind: "link-ready"})));' % PUBLIC_ORIGIN)
            s.driver.run(s, "document.querySelector('iframe').src ="
                            f" '{OTHER_ORIGIN}/vreemd?opnieuw=1'; return true;")
            s.wait_for_report(lambda r: r.get("kind") == "link-ready")
            click(s, window, 100, frame_row(1))
            clicked = s.wait_for_report(lambda r: r.get("kind") == "clicked")
            self.assertEqual(clicked["href"], f"{PUBLIC_ORIGIN}/dashboard/geklikt")
            self.assertEqual(recorder.calls(), [])

    def test_no_fragment_and_no_built_in_page_from_a_frame_without_a_click(self):
        here = f"{PUBLIC_ORIGIN}/dashboard/start?frame={OTHER_ORIGIN}/vreemd"
        # Moves that load nothing from the server: another fragment of the top
        # document, asked for every way there is, and the built-in start page.
        # The button tries again once the user has clicked in the frame, when
        # the click itself is over.
        flood = """
const here = "%(here)s", builtin = "%(builtin)s";
const steps = [
  () => { top.location = here + "#x"; },
  () => { top.location.replace(here + "#y"); },
  () => { window.open(here + "#z", "_top"); },
  () => {
    const a = document.createElement("a");
    a.href = here + "#w"; a.target = "_top"; document.body.appendChild(a); a.click();
  },
  () => { top.location = builtin; },
  () => { window.open(builtin, "_top"); },
];
const attempt = (step) => { try { step(); } catch (e) { /* refused outright */ } };
steps.forEach((step, i) => setTimeout(() => attempt(step), 100 + i * 150));
setTimeout(() => report({kind: "frame-flooded"}), 1500);
document.getElementById("top").onclick = () => setTimeout(() => {
  steps.forEach(attempt);
  setTimeout(() => report({kind: "frame-flooded-after-click"}), 1000);
}, 2500);
""" % {"here": here, "builtin": START_PAGE}
        with BridgeSession("hostile_top_fragments", CONTEXT) as s:
            recorder, page, window = self.start(s, flood)
            self.assertEqual(page["href"], here)
            length = s.driver.read(s, "return history.length;")["value"]
            s.wait_for_report(lambda r: r.get("kind") == "frame-flooded")
            click(s, window, 100, frame_row(0))
            s.wait_for_report(lambda r: r.get("kind") == "frame-flooded-after-click")
            self.assert_main_window_unchanged(s, window, page)
            self.assertEqual(s.driver.read(s, "return history.length;")["value"], length)
            self.assertEqual(recorder.calls(), [])

            # The application moves its own fragment, and a click on a link in
            # the frame moves it too: the user asked.
            r = s.driver.run(s, "location.hash = 'eigen'; return location.href;")
            self.assertEqual(r["value"], here + "#eigen", r)
            s.server.routes["/vreemd"] = frame_page(
                'document.getElementById("link").href = "%s#geklikt";'
                'addEventListener("load", () => requestAnimationFrame('
                '() => report({kind: "link-ready"})));' % here)
            s.driver.run(s, "document.querySelector('iframe').src ="
                            f" '{OTHER_ORIGIN}/vreemd?opnieuw=1'; return true;")
            s.wait_for_report(lambda r: r.get("kind") == "link-ready")
            click(s, window, 100, frame_row(1))
            s.poll(lambda: s.driver.read(s, "return location.href;")["value"]
                   == here + "#geklikt", 20, "the clicked link to move the fragment")
            self.assertEqual(recorder.calls(), [])

            # The frame carries the sandbox that holds it, and a sandbox the
            # application gives a frame loses only the free move of the top.
            r = s.driver.run(s, "const own = document.createElement('iframe');"
                                " own.setAttribute('sandbox', 'allow-scripts allow-top-navigation');"
                                f" own.src = '{OTHER_ORIGIN}/vreemd?eigen=1';"
                                " document.body.appendChild(own); await null;"
                                " return [document.querySelector('iframe').getAttribute('sandbox'),"
                                " own.getAttribute('sandbox')];")
            self.assertIn("allow-top-navigation-by-user-activation", r["value"][0], r)
            self.assertNotIn("allow-top-navigation ", r["value"][0] + " ", r)
            self.assertEqual(r["value"][1],
                             "allow-scripts allow-top-navigation-by-user-activation", r)
            # A frame of the application's own origin still moves the top by
            # itself.
            s.server.routes["/dashboard-frame"] = lambda req: Response(
                200, b"<script>top.location.hash = 'uit-eigen-frame';</script>",
                "text/html; charset=utf-8")
            s.driver.run(s, "const own = document.createElement('iframe');"
                            " own.src = '/dashboard-frame'; document.body.appendChild(own);"
                            " return true;")
            s.poll(lambda: s.driver.read(s, "return location.href;")["value"]
                   == here + "#uit-eigen-frame", 20, "the application's frame to move the top")

    def test_a_frame_goes_through_the_history_only_on_a_click(self):
        here = f"{PUBLIC_ORIGIN}/dashboard/start?frame={OTHER_ORIGIN}/vreemd"
        # When the application tells it to, without a click: back, forward and
        # go in the frame, by functions of a fresh frame it makes, and by the
        # history of such a frame. On a click on its button the frame goes back.
        flood = """
const steps = [
  () => history.back(),
  () => history.go(-1),
  () => history.go({valueOf: () => -1}),
  (fresh) => fresh.contentWindow.History.prototype.back.call(history),
  (fresh) => fresh.contentWindow.history.back(),
  (fresh) => fresh.contentWindow.history.go(-1),
];
addEventListener("message", () => {
  const fresh = document.createElement("iframe");
  document.body.appendChild(fresh);
  steps.forEach((step, i) => setTimeout(() => { try { step(fresh); } catch (e) {} },
                                        100 + i * 150));
  setTimeout(() => report({kind: "frame-flooded"}), 1500);
});
document.getElementById("top").onclick = () => history.back();
"""
        with BridgeSession("hostile_history", CONTEXT) as s:
            recorder, page, window = self.start(s, flood)
            # The application has a history of its own to go back through.
            r = s.driver.run(s, "window.popped = 0; addEventListener('popstate',"
                                " () => window.popped++); history.pushState({}, '',"
                                " location.href + '&stap=2');"
                                " document.querySelector('iframe').contentWindow.postMessage("
                                "'los', '*'); return location.href;")
            self.assertEqual(r["value"], here + "&stap=2", r)
            s.wait_for_report(lambda r: r.get("kind") == "frame-flooded")
            s.driver.settle()
            r = s.driver.read(s, "return [location.href, window.popped];")
            self.assertEqual(r["value"], [here + "&stap=2", 0], r)

            # A click in the frame goes back; so does the application itself.
            click(s, window, 100, frame_row(0))
            s.poll(lambda: s.driver.read(s, "return location.href;")["value"] == here, 20,
                   "the click in the frame to go back")
            r = s.driver.run(s, "history.pushState({}, '', location.href + '&eigen=1');"
                                " history.back(); await new Promise((ok) =>"
                                " addEventListener('popstate', ok, {once: true}));"
                                " return location.href;")
            self.assertEqual(r["value"], here, r)
            self.assertEqual(recorder.calls(), [])

    def test_frames_without_a_sandbox_are_held_alike(self):
        # A frame whose address is the application's, which sends it on to the
        # other site, and an <object> showing the other site: neither can be
        # given a sandbox, and neither moves the top without a click, nor once
        # the click is over.
        here = f"{PUBLIC_ORIGIN}/dashboard/start?frame={PUBLIC_ORIGIN}/dashboard/doorsturen"
        flood = """
const here = "%(here)s", app = "%(app)s", builtin = "%(builtin)s";
const attempt = (steps) => steps.forEach((step) => {
  try { step(); } catch (e) { /* refused outright */ }
});
const who = location.search;
addEventListener("load", () => requestAnimationFrame(() => report({kind: "held-ready", who})));
addEventListener("message", () => {
  attempt([() => history.back(), () => { top.location = here + "#x"; },
           () => { top.location = builtin; },
           () => { top.location = app + "/dashboard/uitloggen?x=1"; }]);
  setTimeout(() => report({kind: "held-tried", who}), 1000);
});
document.getElementById("top").onclick = () => setTimeout(() => {
  attempt([() => { top.location = builtin; }, () => { top.location = here + "#y"; }]);
  setTimeout(() => report({kind: "held-flooded", who}), 1000);
}, 2500);
""" % {"here": here, "app": PUBLIC_ORIGIN, "builtin": START_PAGE}
        with BridgeSession("hostile_unsandboxed_frames", CONTEXT) as s:
            s.server.routes["/dashboard/doorsturen"] = lambda req: Response(
                302, b"", headers=(("Location", f"{OTHER_ORIGIN}/vreemd?laat=1"),))
            s.server.routes["/vreemd"] = frame_page(flood)
            recorder = UrlRecorder(s)
            s.start_shell([f"korvexa://dashboard/start?frame={PUBLIC_ORIGIN}/dashboard/doorsturen"],
                          binary=BRIDGE_SHELL)
            page = s.wait_for_report(lambda r: r.get("kind") == "page")
            window = s.wait_for_window()
            s.wait_for_report(lambda r: r.get("kind") == "held-ready")
            r = s.driver.run(s, "const o = document.createElement('object');"
                                f" o.type = 'text/html'; o.data = '{OTHER_ORIGIN}/vreemd?object=1';"
                                " o.width = 300; o.height = 100; document.body.appendChild(o);"
                                " return document.querySelector('iframe').hasAttribute('sandbox');")
            self.assertFalse(r["value"], r)
            s.wait_for_report(lambda r: r.get("kind") == "held-ready" and r["who"] == "?object=1")
            # The application has a history of its own to go back through.
            r = s.driver.run(s, "history.pushState({}, '', location.href + '&stap=2');"
                                " for (const f of [document.querySelector('iframe'),"
                                " document.querySelector('object')]) f.contentWindow.postMessage("
                                "'los', '*'); return location.href;")
            self.assertEqual(r["value"], here + "&stap=2", r)
            for who in ("?laat=1", "?object=1"):
                s.wait_for_report(lambda r: r.get("kind") == "held-tried" and r["who"] == who)
            click(s, window, 100, frame_row(0))
            s.wait_for_report(lambda r: r.get("kind") == "held-flooded")
            s.driver.settle()
            self.assertEqual(s.driver.read(s, "return location.href;")["value"], here + "&stap=2")
            self.assertEqual([r for r in s.server.reports if r.get("kind") == "page"], [page])
            self.assertEqual(window_title(s, window.xid), "Korvexa")
            self.assertEqual(recorder.calls(), [])

    def test_no_script_closes_the_main_window(self):
        with BridgeSession("hostile_close", CONTEXT) as s:
            s.server.routes["/langzaam"] = slow_save
            recorder, page, window = self.start(
                s, 'document.getElementById("top").onclick = () => {'
                   ' top.close(); report({kind: "closed-from-frame"}); };')
            s.wait_for_report(lambda r: r.get("kind") == "frame-ready")
            # The application's own page, with a save under way.
            r = s.driver.run(s, "const save = fetch('/langzaam').then((r) => r.text());"
                                " window.close(); const closed = window.closed;"
                                " return [closed, await save];")
            self.assertEqual(r["value"], [False, "bewaard"], r)
            # A frame of another site, on a click.
            click(s, window, 100, frame_row(0))
            s.wait_for_report(lambda r: r.get("kind") == "closed-from-frame")
            # A pop-up on its opener, then on itself: only it goes.
            popup = ("<title>Voorbeeld</title><script>opener.close();"
                     "setTimeout(() => window.close(), 500);</script>")
            r = s.driver.run(s, "return !!window.open(URL.createObjectURL(new Blob("
                                f"[{json.dumps(popup)}], {{type: 'text/html'}})));")
            self.assertTrue(r["value"], r)
            s.poll(lambda: [w.title for w in s.xwindows()] == ["Korvexa"], 20,
                   "the pop-up to close itself")
            r = s.driver.run(s, "const save = fetch('/langzaam').then((r) => r.text());"
                                " return [window.closed, await save];")
            self.assertEqual(r["value"], [False, "bewaard"], r)
            self.assert_main_window_unchanged(s, window, page)


if __name__ == "__main__":
    unittest.main()
