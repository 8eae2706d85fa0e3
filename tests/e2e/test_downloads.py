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


# Three downloads and a heartbeat. Each beat navigates a hidden frame, and the
# window's process decides every navigation on its main loop, so beats stop
# while that loop is held up. The page reports every ten beats with the longest
# gap between two of them.
HEARTBEAT_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Exports</title>
<style> body {{ margin: 0; background: #2e7d32; }}
 a {{ display: block; height: {row}px; color: #fff; }} </style></head><body>
<a href="/exports/a.csv" download>a</a>
<a href="/exports/b.csv" download>b</a>
<a href="/exports/c.csv" download>c</a>
<iframe id="beat" style="display:none"></iframe>
<script>
const frame = document.getElementById("beat");
let beats = 0, last = performance.now(), longest = 0;
frame.addEventListener("load", () => {{
  const now = performance.now();
  longest = Math.max(longest, now - last);
  last = now;
  beats++;
  if (beats % 10 === 0) {{
    fetch("/report", {{method: "POST", body: JSON.stringify({{kind: "beats", beats, longest}})}});
    longest = 0;
  }}
  setTimeout(() => {{ frame.src = "/frame?beat=" + beats; }}, 50);
}});
frame.src = "/frame?beat=0";
</script></body></html>"""


def control_call(session, method, *args):
    """Calls the test notification server's control interface."""
    out = session.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                       "--object-path", "/org/freedesktop/Notifications", "--method",
                       f"nl.korvexa.test.Notifications.{method}", *args]).stdout
    return out.strip()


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

    def test_a_notification_server_that_never_answers_holds_up_nothing(self):
        files = {name: f"{name};{i}\n".encode() * 1000 for i, name in enumerate("abc")}
        with Session("downloads_silent_server") as s:
            s.server.routes.update({
                "/dashboard": lambda req: Response(
                    200, HEARTBEAT_PAGE.format(row=ROW).encode(), "text/html"),
                "/exports/*": lambda req: Response(
                    200, files[req["path"].rsplit("/", 1)[1].split(".")[0]], "text/csv"),
            })
            downloads = DownloadsFolder(s)
            NotificationServer(s)
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "beats")
            window = s.wait_for_window()
            control_call(s, "SetMode", "silent")
            reports_before = len(s.server.reports)

            for row in range(3):
                click(s, window, 100, row * ROW + ROW // 2)
            # The shell asked for all three notifications; none was answered.
            s.poll(lambda: control_call(s, "Held") == "(uint32 3,)", 60,
                   "three notifications held by the server")
            for name, data in files.items():
                path = downloads.path / f"{name}.csv"
                s.poll(lambda: path.exists() and path.read_bytes() == data, 30, f"{path} saved")
            # Beats go on while the server still owes its answers: forty more.
            held_at = max(r["beats"] for r in s.server.reports if r.get("kind") == "beats")
            s.wait_for_report(lambda r: r.get("kind") == "beats" and r["beats"] >= held_at + 40)

            gaps = [r["longest"] for r in s.server.reports[reports_before:]
                    if r.get("kind") == "beats"]
            self.assertGreaterEqual(len(gaps), 4)
            self.assertLess(max(gaps), 2000, f"longest gaps between beats (ms): {gaps}")
            self.assertEqual(control_call(s, "Held"), "(uint32 3,)")


if __name__ == "__main__":
    unittest.main()
