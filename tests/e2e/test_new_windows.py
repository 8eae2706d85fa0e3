"""New windows: blob: documents get the web view's pop-up; web, mail and
telephone addresses go to the desktop's handler; nothing else opens, and never a
second shell window. Requests a page makes outside a click are answered the
same way, up to a limit that keeps a page from flooding the desktop."""

import unittest

import harness
from desktop_fixtures import UrlRecorder, click
from harness import Response, Session

PORT = harness.PORT
BASE = f"http://127.0.0.1:{PORT}"
ROW = 40

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Vensters</title>
<style>
 body {{ margin: 0; background: #2e7d32; font: 16px sans-serif; }}
 a, button {{ display: block; box-sizing: border-box; width: 100%; height: {row}px; margin: 0;
             border: 0; padding: 0 8px; background: none; color: #fff; text-align: left;
             font: inherit; }}
 form {{ margin: 0; }}
</style></head><body>
<a href="/dashboard/overzicht" target="_blank">target=_blank, same origin</a>
<button onclick="window.open('http://localhost:{port}/extern', 'x', 'width=300')">window.open foreign</button>
<form method="post" action="/dashboard/formulier" target="_blank"><input type="hidden" name="a" value="1">
 <button type="submit">form to a new window</button></form>
<a href="mailto:info@example.org" target="_blank">mailto, new window</a>
<button onclick="window.open('about:blank')">window.open about:blank</button>
<button onclick="window.open('data:text/html,x')">window.open data:</button>
<a href="ftp://127.0.0.1:{port}/x" target="_blank">ftp, new window</a>
<button onclick="window.open(window.URL.createObjectURL(new Blob([blobPage('open')], {{type: 'text/html'}})))">window.open blob</button>
<a id="bloblink" target="_blank">blob link</a>
<script>
 function blobPage(kind) {{
   return "<title>Voorbeeld " + kind + "</title><body style='background:#1565c0'><script>" +
     "fetch('{base}/report',{{method:'POST',body:JSON.stringify({{kind:'blob',via:'" + kind +
     "',href:location.href}})}});" +
     "window.__KORVEXA_INVOKE__('desktop_set_title',{{title:'pop-up'}}).then(" +
     "(v)=>'ok',(e)=>String(e)).then((answer)=>fetch('{base}/report',{{method:'POST'," +
     "body:JSON.stringify({{kind:'popup-invoke',via:'" + kind + "',answer}})}}))</" + "script>";
 }}
 document.getElementById("bloblink").href =
     URL.createObjectURL(new Blob([blobPage("link")], {{type: "text/html"}}));
 fetch("/report", {{method: "POST", body: JSON.stringify({{kind: "windows"}})}});
</script></body></html>
"""


# Asked for outside a click: once data has come in, from a timer well after the
# click (WebKit counts a timer as part of the click for one second), and from a
# timer of the page itself.
LATER_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Later</title>
<style>
 body {{ margin: 0; background: #2e7d32; font: 16px sans-serif; }}
 button {{ display: block; box-sizing: border-box; width: 100%; height: {row}px; margin: 0;
          border: 0; padding: 0 8px; background: none; color: #fff; text-align: left;
          font: inherit; }}
</style></head><body>
<button onclick="fetch('/dashboard/gegevens').then((r) => r.text()).then(() => open_blob('fetch'))">na fetch</button>
<button onclick="setTimeout(() => open_blob('later'), 3000)">na 3 s</button>
<button onclick="open_blob('click')">klik</button>
<script>
 const send = (r) => fetch("/report", {{method: "POST", body: JSON.stringify(r)}});
 function blob(kind) {{
   return URL.createObjectURL(new Blob(["<title>Voorbeeld " + kind + "</title>" +
     "<body style='background:#1565c0'><script>fetch('{base}/report',{{method:'POST'," +
     "body:JSON.stringify({{kind:'blob',via:'" + kind + "'}})}})</" + "script>"],
     {{type: "text/html"}}));
 }}
 function open_blob(kind) {{ send({{kind: "opened", via: kind, ok: !!window.open(blob(kind))}}); }}
 {on_load}
 send({{kind: "later"}});
</script></body></html>
"""

# Where a click lands on the main window beside the pop-ups, which open over its
# top left corner when no window manager places them.
BESIDE_POPUPS = 1200


def row_y(index):
    return index * ROW + ROW // 2


class NewWindows(unittest.TestCase):
    def test_only_blob_documents_open_a_window(self):
        with Session("new_windows") as s:
            body = PAGE.format(row=ROW, port=PORT, base=BASE).encode()
            s.server.routes["/dashboard"] = lambda req: Response(200, body, "text/html")
            recorder = UrlRecorder(s)
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "windows")
            window = s.wait_for_window()

            # Rows 4-6 open nothing; each is followed by one that does, so the
            # handler's record shows anything they had sent.
            for row, expected in ((0, 1), (1, 2), (2, 3), (4, None), (5, None), (6, None),
                                  (3, 4)):
                click(s, window, 200, row_y(row))
                if expected:
                    recorder.wait_for(expected)
            self.assertEqual(recorder.calls(), [
                [f"{BASE}/dashboard/overzicht"],
                [f"http://localhost:{PORT}/extern"],
                [f"{BASE}/dashboard/formulier"],
                ["mailto:info@example.org"],
            ])
            self.assertEqual([w.title for w in s.xwindows()], ["Korvexa"])
            # The form went nowhere but to the handler: the shell posted nothing.
            self.assertFalse([r for r in s.server.requests if r["path"] == "/dashboard/formulier"])

            click(s, window, 200, row_y(7))
            opened = s.wait_for_report(lambda r: r.get("kind") == "blob" and r["via"] == "open")
            self.assertTrue(opened["href"].startswith(f"blob:{BASE}/"))
            # A pop-up is no window the desktop commands are for.
            answer = s.wait_for_report(lambda r: r.get("kind") == "popup-invoke")
            self.assertEqual(answer["answer"], "Command desktop_set_title not allowed in this window")
            popup = s.wait_for_window("Voorbeeld open")
            # Without a window manager the pop-up lands on top of the page's links.
            s.run(["xdotool", "windowmove", "--sync", str(popup.xid), "1000", "300"])
            click(s, window, 200, row_y(8))
            s.wait_for_report(lambda r: r.get("kind") == "blob" and r["via"] == "link")
            s.wait_for_window("Voorbeeld link")
            self.assertEqual(sorted(w.title for w in s.xwindows()),
                             ["Korvexa", "Voorbeeld link", "Voorbeeld open"])
            self.assertEqual(len(recorder.calls()), 4)

    def later_page(self, s, on_load):
        body = LATER_PAGE.format(row=ROW, base=BASE, on_load=on_load).encode()
        s.server.routes.update({
            "/dashboard": lambda req: Response(200, body, "text/html"),
            "/dashboard/gegevens": lambda req: Response(200, b"{}", "application/json"),
        })

    def test_requests_outside_a_click_reach_the_handler(self):
        with Session("new_windows_later") as s:
            self.later_page(s, "setTimeout(() => window.open('/dashboard/rapport?via=timer'), 500);")
            recorder = UrlRecorder(s)
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "later")
            window = s.wait_for_window()
            recorder.wait_for(1)
            self.assertEqual(recorder.calls(), [[f"{BASE}/dashboard/rapport?via=timer"]])

            click(s, window, BESIDE_POPUPS, row_y(0))
            s.wait_for_report(lambda r: r.get("kind") == "blob" and r["via"] == "fetch")
            s.wait_for_window("Voorbeeld fetch")
            click(s, window, BESIDE_POPUPS, row_y(1))
            s.wait_for_report(lambda r: r.get("kind") == "blob" and r["via"] == "later")
            s.wait_for_window("Voorbeeld later")
            self.assertEqual(
                [(r["via"], r["ok"]) for r in s.server.reports if r.get("kind") == "opened"],
                [("fetch", True), ("later", True)])
            self.assertEqual(sorted(w.title for w in s.xwindows()),
                             ["Korvexa", "Voorbeeld fetch", "Voorbeeld later"])
            self.assertEqual(len(recorder.calls()), 1)

    def test_a_page_asking_in_a_loop_gets_a_few_windows_and_the_user_still_gets_one(self):
        with Session("new_windows_flood") as s:
            # Twenty at once from a timer of the page's own: the first five open.
            self.later_page(s, "setTimeout(() => { for (let i = 0; i < 20; i++) "
                               "open_blob('lus ' + i); }, 0);")
            s.start_shell()
            window = s.wait_for_window()
            s.server.wait_for(
                "reports", lambda r: len([x for x in s.server.reports
                                          if x.get("kind") == "opened"]) >= 20, 30, "20 answers")
            # (The reports may arrive in any order.)
            answers = {r["via"]: r["ok"] for r in s.server.reports if r.get("kind") == "opened"}
            self.assertEqual(answers, {f"lus {i}": i < 5 for i in range(20)})
            for i in range(5):
                s.wait_for_window(f"Voorbeeld lus {i}")
            # The page's own requests do not use up what the user's click asks for.
            click(s, window, BESIDE_POPUPS, row_y(2))
            clicked = s.wait_for_report(lambda r: r.get("kind") == "opened" and r["via"] == "click")
            self.assertTrue(clicked["ok"])
            s.wait_for_window("Voorbeeld click")
            self.assertEqual(len(s.xwindows()), 7)


if __name__ == "__main__":
    unittest.main()
