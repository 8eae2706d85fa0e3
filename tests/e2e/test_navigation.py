"""Navigation policy: what stays in the main window, what goes to the desktop's
handler, and what opens nowhere. A top-level address outside the application
goes to the desktop without the shell sending its request; frames the page
embeds still load from other sites."""

import html
import os
import re
import signal
import unittest
from pathlib import Path

import harness
from desktop_fixtures import UrlRecorder, click
from harness import Response, Session, TestServer

PORT = harness.PORT
BASE = f"http://127.0.0.1:{PORT}"
ROW = 40  # height of one link row in the test pages
FILTER_STORE = Path(harness.APP_ID) / "navigation-filter"  # under the cache folder

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Links</title>
<style>
 body {{ margin: 0; background: #2e7d32; font: 16px sans-serif; }}
 form {{ margin: 0; }}
 a, button {{ display: block; box-sizing: border-box; width: 100%; height: {row}px;
             margin: 0; border: 0; padding: 0 8px; background: none; color: #fff;
             text-align: left; font: inherit; }}
 iframe {{ display: block; width: 100%; height: {frame_height}px; border: 0; }}
</style></head><body>
{rows}
<script>
 // Made once per document: a page that was replaced or reloaded has another.
 const token = Math.random().toString(36).slice(2);
 const send = (kind, extra) => fetch("/report", {{method: "POST", body: JSON.stringify(
     Object.assign({{kind, token, href: location.href}}, extra))}});
 // Also when the page comes back from the history.
 window.addEventListener("pageshow", (e) => send("{kind}", {{persisted: e.persisted}}));
 document.getElementById("still").addEventListener("click", () => send("still"));
</script></body></html>
"""


def link(href, attrs=""):
    return f'<a href="{html.escape(href)}"{attrs}>{html.escape(href)}</a>'


def page(kind, rows, frame=None, frame_height=0):
    rows = list(rows) + ['<button id="still">still here?</button>']
    if frame:
        rows.append(f'<iframe src="{html.escape(frame)}"></iframe>')
    body = PAGE.format(row=ROW, frame_height=frame_height, rows="\n".join(rows), kind=kind)
    return Response(200, body.encode(), "text/html; charset=utf-8")


def row_y(index):
    return index * ROW + ROW // 2


class Navigation(unittest.TestCase):
    def foreign_site(self):
        """Another site on loopback (another origin: another host) that logs
        every request it gets."""
        site = TestServer(PORT, host="127.0.0.2")
        site.start()
        self.addCleanup(site.stop)
        return site

    def start(self, s, routes, env=None):
        s.server.routes.update(routes)
        recorder = UrlRecorder(s)
        shell = s.start_shell(env=env)
        first = s.wait_for_report(lambda r: r.get("kind") == "links")
        window = s.wait_for_window()
        return recorder, first, window, shell

    def assert_page_stayed(self, s, window, first, still_row):
        click(s, window, 200, row_y(still_row))
        still = s.wait_for_report(lambda r: r.get("kind") == "still")
        self.assertEqual(still["token"], first["token"], "the page was reloaded or replaced")
        self.assertEqual(still["href"], first["href"])
        self.assertEqual(len([r for r in s.server.reports if r.get("kind") == "links"]), 1)

    def test_foreign_mail_and_phone_addresses_go_to_the_desktop_and_the_page_stays(self):
        odd = f"http://localhost:{PORT}/a'b;c?q=\"x y\""
        links = [
            # Refused, nothing opens: each is followed by one that does open, so
            # anything the refused ones had sent would show up out of order.
            (f"ftp://127.0.0.1:{PORT}/bestand", ""),
            (f"http://localhost:{PORT}/elders", ""),                  # another host
            ("file:///etc/hostname", ""),
            (f"https://127.0.0.1:{PORT}/veilig", ""),                 # the base host over https
            (f"http://127.0.0.1:{PORT + 1}/andere-poort", ""),        # another port, nobody there
            (f"http://sub.localhost:{PORT}/sub", ""),                 # a sub-domain of a host
            ("mailto:\"Piet de Vries\"@example.org?subject=Aangifte 2024;Q1", ""),
            ("tel:+31201234567", ""),
            (odd, ""),
        ]
        with Session("navigation_foreign") as s:
            # The other hosts name this same server: what reached it shows here.
            routes = {
                "/dashboard": lambda req: page("links", [link(h, a) for h, a in links]),
                "/elders": lambda req: Response(200, b"<p>elders</p>", "text/html"),
                "/sub": lambda req: Response(200, b"<p>sub</p>", "text/html"),
                "/a'b;c": lambda req: Response(200, b"<p>odd</p>", "text/html"),
            }
            recorder, first, window, _ = self.start(s, routes)
            self.assertEqual(first["href"], f"{BASE}/dashboard")
            for i in range(len(links)):
                click(s, window, 200, row_y(i))
                if i in (1, 3, 4, 5, 6, 7, 8):
                    recorder.wait_for(len([j for j in (1, 3, 4, 5, 6, 7, 8) if j <= i]))
            calls = recorder.calls()
            self.assertEqual(calls, [
                [f"http://localhost:{PORT}/elders"],
                [f"https://127.0.0.1:{PORT}/veilig"],
                [f"http://127.0.0.1:{PORT + 1}/andere-poort"],
                [f"http://sub.localhost:{PORT}/sub"],
                ["mailto:\"Piet de Vries\"@example.org?subject=Aangifte%202024;Q1"],
                ["tel:+31201234567"],
                # One argument, quotes and ";" as the URL has them.
                [f"http://localhost:{PORT}/a'b;c?q=%22x%20y%22"],
            ])
            self.assert_page_stayed(s, window, first, len(links))
            self.assertEqual([r["path"] for r in s.server.requests
                              if r["path"].startswith(("/elders", "/sub", "/a'b"))], [])

    def test_foreign_addresses_get_no_request_and_go_to_the_desktop(self):
        with Session("navigation_no_request") as s:
            foreign = self.foreign_site()
            far = foreign.origin
            rows = [
                link(f"{far}/eenmalig?sleutel=abc123"),
                f"<button onclick=\"location.href = '{far}/script?x=1'\">script</button>",
                f'<form method="post" action="{far}/betalen"><input type="hidden" name="bedrag"'
                ' value="12,50"><button type="submit">formulier</button></form>',
                link("/weg?naar=buiten"),  # the application sends it on to the other site
            ]
            routes = {
                "/dashboard": lambda req: page("links", rows),
                "/weg": lambda req: Response(302, b"", headers=(
                    ("Location", f"{far}/doel?via=omleiding"),)),
            }
            recorder, first, window, _ = self.start(s, routes)
            for i in range(len(rows)):
                click(s, window, 200, row_y(i))
                recorder.wait_for(i + 1)
            self.assertEqual(recorder.calls(), [
                [f"{far}/eenmalig?sleutel=abc123"],
                [f"{far}/script?x=1"],
                [f"{far}/betalen"],
                [f"{far}/doel?via=omleiding"],
            ])
            self.assertTrue([r for r in s.server.requests if r["path"] == "/weg?naar=buiten"])
            self.assert_page_stayed(s, window, first, len(rows))
            self.assertEqual(foreign.requests, [])

    def test_embedded_frame_of_another_site_loads_and_its_top_level_link_goes_out(self):
        with Session("navigation_iframe") as s:
            foreign = self.foreign_site()
            far = foreign.origin
            frame_page = f"""<!doctype html><body style="margin:0;background:#6a1b9a">
<a id="top" target="_top" href="{far}/naar-buiten"
   style="display:block;height:{ROW}px;color:#fff">naar buiten</a>
<a id="in" href="{far}/ingebed/2" style="display:block;height:{ROW}px;color:#fff">verder</a>
<script>fetch("/report", {{method: "POST", body: JSON.stringify(
    {{kind: "frame", href: location.href}})}});</script></body>"""
            foreign.routes.update({
                "/ingebed*": lambda req: Response(200, frame_page.encode(), "text/html"),
                "/naar-buiten": lambda req: Response(200, b"<p>buiten</p>", "text/html"),
            })
            routes = {
                "/dashboard": lambda req: page("links", [], frame=f"{far}/ingebed",
                                               frame_height=300),
            }
            recorder, first, window, _ = self.start(s, routes)
            foreign.wait_for("reports", lambda r: r.get("href") == f"{far}/ingebed", 30, "frame")
            frame_top = ROW  # below the "still here" button
            # A link inside the frame without a target stays inside it.
            click(s, window, 200, frame_top + row_y(1))
            foreign.wait_for("reports", lambda r: r.get("href") == f"{far}/ingebed/2", 30,
                             "frame's second page")
            # A link inside the frame for the whole window is a top-level navigation.
            click(s, window, 200, frame_top + row_y(0))
            recorder.wait_for(1)
            self.assertEqual(recorder.calls(), [[f"{far}/naar-buiten"]])
            self.assert_page_stayed(s, window, first, 0)
            self.assertEqual([r["path"] for r in foreign.requests if r["path"] != "/report"],
                             ["/ingebed", "/ingebed/2"])

    def test_same_origin_and_about_pages_show_in_the_main_window(self):
        # (WebKit itself refuses top-level data: navigations that a page starts,
        # before the shell is asked; the shell's own rule admits them.)
        with Session("navigation_stays") as s:
            routes = {
                "/dashboard": lambda req: page("links", [link("/dashboard/tweede?x=1")]),
                "/dashboard/tweede": lambda req: page("second", [link("about:blank")]),
            }
            recorder, first, window, _ = self.start(s, routes)
            click(s, window, 200, row_y(0))
            second = s.wait_for_report(lambda r: r.get("kind") == "second")
            self.assertEqual(second["href"], f"{BASE}/dashboard/tweede?x=1")
            click(s, window, 200, row_y(0))

            def blank():
                shot = s.screenshot("about_blank")
                box = (window.x, window.y, window.x + window.width, window.y + window.height)
                white = shot.count(lambda r, g, b: r > 240 and g > 240 and b > 240, box)
                return white > 0.95 * window.width * window.height

            s.poll(blank, 20, "about:blank in the main window")
            self.assertEqual(recorder.calls(), [])

    def test_back_forward_and_reload_stay_in_the_application(self):
        history = ['<button onclick="history.back()">terug</button>',
                   '<button onclick="history.forward()">vooruit</button>',
                   '<button onclick="location.reload()">opnieuw</button>']
        with Session("navigation_history") as s:
            foreign = self.foreign_site()
            routes = {
                "/dashboard": lambda req: page("links", [link("/dashboard/tweede"), *history]),
                "/dashboard/tweede": lambda req: page(
                    "second", [link(f"{foreign.origin}/elders"), *history]),
            }
            recorder, first, window, _ = self.start(s, routes)

            def shown(kind, count):
                s.server.wait_for("reports", lambda r: len(
                    [x for x in s.server.reports if x.get("kind") == kind]) >= count, 30, kind)
                return [x for x in s.server.reports if x.get("kind") == kind][count - 1]

            click(s, window, 200, row_y(0))
            second = shown("second", 1)
            # A refused address in between leaves the history as it was.
            click(s, window, 200, row_y(0))
            recorder.wait_for(1)
            click(s, window, 200, row_y(1))
            back = shown("links", 2)
            self.assertEqual(back["href"], f"{BASE}/dashboard")
            click(s, window, 200, row_y(2))
            forward = shown("second", 2)
            self.assertEqual(forward["href"], f"{BASE}/dashboard/tweede")
            click(s, window, 200, row_y(3))
            reloaded = shown("second", 3)
            self.assertEqual(reloaded["href"], f"{BASE}/dashboard/tweede")
            self.assertNotEqual(reloaded["token"], second["token"])
            self.assertFalse(reloaded["persisted"])
            self.assertEqual(recorder.calls(), [[f"{foreign.origin}/elders"]])
            self.assertEqual(foreign.requests, [])

    def test_the_compiled_filter_is_kept_for_the_next_start(self):
        with Session("navigation_filter_kept") as s:
            foreign = self.foreign_site()
            env = dict(s.env, G_MESSAGES_DEBUG="korvexa")
            # What an earlier build left: a list of the shell's for other rules,
            # and one that is none of its business.
            store = Path(s.env["XDG_CACHE_HOME"]) / FILTER_STORE
            store.mkdir(parents=True)
            (store / "ContentRuleList-top-frame-0123").write_bytes(b"old")
            (store / "ContentRuleList-iets-anders").write_bytes(b"other")
            routes = {"/dashboard": lambda req: page("links", [link(f"{foreign.origin}/x")])}
            recorder, _, _, shell = self.start(s, routes, env=env)
            shell.signal(signal.SIGTERM)
            self.assertEqual(shell.wait(), 0)
            compiled = re.search(r"top-frame filter compiled in ([0-9.]+) ms", shell.stdout)
            self.assertTrue(compiled, shell.stdout)
            kept = sorted(os.listdir(store))
            self.assertEqual(len(kept), 2, kept)
            self.assertEqual(kept[0], "ContentRuleList-iets-anders")
            self.assertRegex(kept[1], r"^ContentRuleList-top-frame-[0-9a-f]{64}$")

            s.server.reports.clear()
            recorder, first, window, shell = self.start(s, {}, env=env)
            loaded = re.search(r"top-frame filter loaded in ([0-9.]+) ms", shell.stdout)
            self.assertTrue(loaded, shell.stdout)
            print(f"\ntop-frame filter: compiled in {compiled[1]} ms, loaded in {loaded[1]} ms")
            click(s, window, 200, row_y(0))
            recorder.wait_for(1)
            self.assertEqual(recorder.calls(), [[f"{foreign.origin}/x"]])
            self.assert_page_stayed(s, window, first, 1)
            self.assertEqual(foreign.requests, [])

    def test_without_a_filter_foreign_addresses_still_get_no_request(self):
        # The filter cannot be stored: a file stands where its folder goes.
        with Session("navigation_no_filter") as s:
            foreign = self.foreign_site()
            blocked = Path(s.env["XDG_CACHE_HOME"]) / FILTER_STORE
            blocked.parent.mkdir(parents=True)
            blocked.write_text("")
            routes = {"/dashboard": lambda req: page(
                "links", [link(f"{foreign.origin}/eenmalig"), link("/dashboard/tweede")],
                frame=f"{foreign.origin}/ingebed", frame_height=100),
                "/dashboard/tweede": lambda req: page("second", [])}
            recorder, first, window, shell = self.start(s, routes)
            self.assertIn("top-frame filter unavailable", shell.stderr)
            click(s, window, 200, row_y(0))
            recorder.wait_for(1)
            self.assertEqual(recorder.calls(), [[f"{foreign.origin}/eenmalig"]])
            self.assert_page_stayed(s, window, first, 2)
            # The application itself still works; the other site's frame stays empty.
            click(s, window, 200, row_y(1))
            s.wait_for_report(lambda r: r.get("kind") == "second")
            self.assertEqual(foreign.requests, [])

    def test_a_filter_store_that_never_answers_holds_nothing_up(self):
        # A home folder on a stalled network share: opening the stored list
        # blocks (a named pipe stands in its place). The window does not wait
        # for it, and decides web addresses itself meanwhile.
        with Session("navigation_filter_stalled") as s:
            foreign = self.foreign_site()
            env = dict(s.env, G_MESSAGES_DEBUG="korvexa")
            routes = {"/dashboard": lambda req: page(
                "links", [link(f"{foreign.origin}/eenmalig")],
                frame=f"{foreign.origin}/ingebed", frame_height=100)}
            _, _, _, shell = self.start(s, routes, env=env)
            shell.signal(signal.SIGTERM)
            self.assertEqual(shell.wait(), 0)
            store = Path(s.env["XDG_CACHE_HOME"]) / FILTER_STORE
            [stored] = [p for p in store.iterdir() if p.name.startswith("ContentRuleList-top-")]
            stored.unlink()
            os.mkfifo(stored)

            s.server.reports.clear()
            foreign.requests.clear()  # the frame the first start showed
            recorder, first, window, shell = self.start(s, routes, env=env)
            click(s, window, 200, row_y(0))
            recorder.wait_for(1)
            self.assertEqual(recorder.calls(), [[f"{foreign.origin}/eenmalig"]])
            self.assert_page_stayed(s, window, first, 1)
            self.assertEqual(foreign.requests, [])
            self.assertNotIn("top-frame filter", shell.stdout + shell.stderr)


if __name__ == "__main__":
    unittest.main()
