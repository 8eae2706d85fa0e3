"""Navigation policy: what stays in the main window, what goes to the desktop's
handler, and what opens nowhere."""

import html
import unittest

import harness
from desktop_fixtures import UrlRecorder, click
from harness import Response, Session

PORT = harness.PORT
BASE = f"http://127.0.0.1:{PORT}"
ROW = 40  # height of one link row in the test pages

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Links</title>
<style>
 body {{ margin: 0; background: #2e7d32; font: 16px sans-serif; }}
 a, button {{ display: block; box-sizing: border-box; width: 100%; height: {row}px;
             margin: 0; border: 0; padding: 0 8px; background: none; color: #fff;
             text-align: left; font: inherit; }}
 iframe {{ display: block; width: 100%; height: {frame_height}px; border: 0; }}
</style></head><body>
{rows}
<script>
 const token = Math.random().toString(36).slice(2);
 const send = (kind) => fetch("/report", {{method: "POST", body: JSON.stringify(
     {{kind, token, href: location.href}})}});
 send("{kind}");
 document.getElementById("still").addEventListener("click", () => send("still"));
</script></body></html>
"""


def page(kind, links, frame=None, frame_height=0):
    rows = [f'<a href="{html.escape(href)}"{attrs}>{html.escape(href)}</a>' for href, attrs in links]
    rows.append('<button id="still">still here?</button>')
    if frame:
        rows.append(f'<iframe src="{html.escape(frame)}"></iframe>')
    body = PAGE.format(row=ROW, frame_height=frame_height, rows="\n".join(rows), kind=kind)
    return Response(200, body.encode(), "text/html; charset=utf-8")


def row_y(index):
    return index * ROW + ROW // 2


class Navigation(unittest.TestCase):
    def start(self, s, routes):
        s.server.routes.update(routes)
        recorder = UrlRecorder(s)
        s.start_shell()
        first = s.wait_for_report(lambda r: r.get("kind") == "links")
        window = s.wait_for_window()
        return recorder, first, window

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
            routes = {
                "/dashboard": lambda req: page("links", links),
                "/elders": lambda req: Response(200, b"<p>elders</p>", "text/html"),
                "/sub": lambda req: Response(200, b"<p>sub</p>", "text/html"),
                "/a'b;c": lambda req: Response(200, b"<p>odd</p>", "text/html"),
            }
            recorder, first, window = self.start(s, routes)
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

    def test_same_origin_and_about_pages_show_in_the_main_window(self):
        # (WebKit itself refuses top-level data: navigations that a page starts,
        # before the shell is asked; the shell's own rule admits them.)
        with Session("navigation_stays") as s:
            routes = {
                "/dashboard": lambda req: page("links", [("/dashboard/tweede?x=1", "")]),
                "/dashboard/tweede": lambda req: page("second", [("about:blank", "")]),
            }
            recorder, first, window = self.start(s, routes)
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

    def test_embedded_frame_loads_in_place_and_its_top_level_link_goes_out(self):
        frame_origin = f"http://localhost:{PORT}"
        frame_page = f"""<!doctype html><body style="margin:0;background:#6a1b9a">
<a id="top" target="_top" href="{frame_origin}/naar-buiten"
   style="display:block;height:{ROW}px;color:#fff">naar buiten</a>
<a id="in" href="{frame_origin}/ingebed/2" style="display:block;height:{ROW}px;color:#fff">verder</a>
<script>fetch("/report", {{method: "POST", body: JSON.stringify(
    {{kind: "frame", href: location.href}})}});</script></body>"""
        with Session("navigation_iframe") as s:
            routes = {
                "/dashboard": lambda req: page("links", [], frame=f"{frame_origin}/ingebed",
                                               frame_height=300),
                "/ingebed*": lambda req: Response(200, frame_page.encode(), "text/html"),
                "/naar-buiten": lambda req: Response(200, b"<p>buiten</p>", "text/html"),
            }
            recorder, first, window = self.start(s, routes)
            frame = s.wait_for_report(lambda r: r.get("kind") == "frame")
            self.assertEqual(frame["href"], f"{frame_origin}/ingebed")
            frame_top = ROW  # below the "still here" button
            # A link inside the frame without a target stays inside it.
            click(s, window, 200, frame_top + row_y(1))
            s.wait_for_report(lambda r: r.get("href") == f"{frame_origin}/ingebed/2")
            # A link inside the frame for the whole window is a top-level navigation.
            click(s, window, 200, frame_top + row_y(0))
            recorder.wait_for(1)
            self.assertEqual(recorder.calls(), [[f"{frame_origin}/naar-buiten"]])
            self.assert_page_stayed(s, window, first, 0)


if __name__ == "__main__":
    unittest.main()
