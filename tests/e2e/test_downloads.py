"""Downloads: saved where the desktop's Downloads folder is, announced with one
notification when they succeed, and silent when they fail."""

import unittest

import harness
from desktop_fixtures import DownloadsFolder, NotificationServer, UrlRecorder, click
from harness import Response, Session

PORT = harness.PORT
BASE = f"http://127.0.0.1:{PORT}"
ROW = 40
CSV = "jaar;omzet\n2023;1000\n2024;1250\n".encode() * 200

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Exports</title>
<style> body {{ margin: 0; background: #2e7d32; }}
 a {{ display: block; height: {row}px; color: #fff; }} </style></head><body>
<a href="/exports/jaaroverzicht.csv" download>jaaroverzicht</a>
<a href="/groot.bin">afgebroken</a>
<a href="/bijlage?id=7">bijlage</a>
<script>fetch("/report", {{method: "POST", body: JSON.stringify({{kind: "exports"}})}});</script>
</body></html>"""


class Downloads(unittest.TestCase):
    def test_finished_download_is_announced_and_a_broken_one_is_not(self):
        with Session("downloads") as s:
            page = PAGE.format(row=ROW)
            s.server.routes.update({
                "/dashboard": lambda req: Response(200, page.encode(), "text/html"),
                "/exports/jaaroverzicht.csv": lambda req: Response(200, CSV, "text/csv"),
                "/bijlage": lambda req: Response(
                    200, b"%PDF-1.4 test\n", "application/octet-stream",
                    (("Content-Disposition", 'attachment; filename="factuur 7.pdf"'),)),
                # A large attachment the server breaks off after its first part.
                "/groot.bin": lambda req: Response(
                    200, b"x" * 10_000_000, "application/octet-stream",
                    (("Content-Disposition", 'attachment; filename="groot.bin"'),),
                    cut_after=65536),
            })
            downloads = DownloadsFolder(s)
            notifications = NotificationServer(s)
            recorder = UrlRecorder(s)
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "exports")
            window = s.wait_for_window()

            # A download the server cuts off half-way: no notification. The next
            # one's notification shows that nothing came before it.
            click(s, window, 100, ROW + ROW // 2)
            s.wait_for_request(lambda r: r["path"] == "/groot.bin", timeout=20)
            click(s, window, 100, ROW // 2)
            shown = notifications.wait_for(1)
            self.assertEqual(len(shown), 1)
            n = shown[0]
            self.assertEqual(n["summary"], "Download klaar")
            self.assertEqual(n["body"], "jaaroverzicht.csv staat in de map Downloads.")
            self.assertEqual(n["app_name"], "Korvexa")
            self.assertEqual(n["hints"].get("desktop-entry"), harness.APP_ID)
            self.assertEqual(n["actions"][0], "default")
            self.assertEqual((downloads.path / "jaaroverzicht.csv").read_bytes(), CSV)

            # An attachment reached by a plain link is a download too.
            click(s, window, 100, 2 * ROW + ROW // 2)
            shown = notifications.wait_for(2)
            self.assertEqual(shown[1]["body"], "factuur 7.pdf staat in de map Downloads.")
            self.assertEqual((downloads.path / "factuur 7.pdf").read_bytes(), b"%PDF-1.4 test\n")
            self.assertEqual(len(notifications.shown()), 2)
            self.assertEqual(recorder.calls(), [])
            self.assertEqual([w.title for w in s.xwindows()], ["Korvexa"])


if __name__ == "__main__":
    unittest.main()
