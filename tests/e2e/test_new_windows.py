"""New windows: blob: documents get the web view's pop-up; web, mail and
telephone addresses go to the desktop's handler; nothing else opens, and never a
second shell window."""

import html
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
     "',href:location.href}})}})</" + "script>";
 }}
 document.getElementById("bloblink").href =
     URL.createObjectURL(new Blob([blobPage("link")], {{type: "text/html"}}));
 fetch("/report", {{method: "POST", body: JSON.stringify({{kind: "windows"}})}});
</script></body></html>
"""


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
            popup = s.wait_for_window("Voorbeeld open")
            # Without a window manager the pop-up lands on top of the page's links.
            s.run(["xdotool", "windowmove", "--sync", str(popup.xid), "1000", "300"])
            click(s, window, 200, row_y(8))
            s.wait_for_report(lambda r: r.get("kind") == "blob" and r["via"] == "link")
            s.wait_for_window("Voorbeeld link")
            self.assertEqual(sorted(w.title for w in s.xwindows()),
                             ["Korvexa", "Voorbeeld link", "Voorbeeld open"])
            self.assertEqual(len(recorder.calls()), 4)


if __name__ == "__main__":
    unittest.main()
