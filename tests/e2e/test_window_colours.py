"""What the main window shows before and after its pages paint: the splash
page's colour from the first frame, the web's white behind the app's pages."""

import collections
import time
import unittest

from harness import WAIT, Response, Session, skip_under_wayland
from x_frames import SPLASH, Frames, near, prevailing, splash_painted

WHITE = (0xFF, 0xFF, 0xFF)

PLAIN_PAGE = b"""<!doctype html><html lang="nl"><head><meta charset="utf-8">
<title>Zonder achtergrond</title></head><body><p>tekst</p><script>
addEventListener("load", () => fetch("/report", {method: "POST",
  body: JSON.stringify({kind: "plain"}), headers: {"content-type": "application/json"}}));
</script></body></html>"""


@skip_under_wayland("no screen to read: headless mutter gives its pixels out only as a "
                    "PipeWire stream (org.gnome.Mutter.ScreenCast), and no PipeWire daemon "
                    "runs in the test session; a screenshot interface is the desktop "
                    "shell's, which mutter alone lacks")
class WindowColours(unittest.TestCase):
    def test_from_its_first_frame_the_window_shows_the_splash_colour(self):
        # The server is down, so the splash page stays (loading, then offline).
        with Session("colours_first_frames", server=False) as s:
            frames = Frames(s.display)
            try:
                shell = s.start_shell()
                window = frames.wait_for_map(WAIT)
                seen = []
                deadline = time.monotonic() + WAIT
                while time.monotonic() < deadline:
                    samples = frames.capture(window)
                    if not samples:
                        continue
                    seen.append(prevailing(samples))
                    if splash_painted(samples):
                        break
                else:
                    self.fail(f"the splash page did not paint; seen {collections.Counter(seen)}")
            finally:
                frames.close()
            self.assertTrue(seen)
            off = [rgb for rgb in seen if not near(rgb, SPLASH, 12)]
            self.assertEqual(off, [], f"captures not in the splash colour, of {len(seen)}")
            self.assertTrue(shell.running(), shell.stderr)

    def test_a_page_of_the_app_without_a_background_is_white(self):
        with Session("colours_app_page") as s:
            s.server.routes["/dashboard/zonder-achtergrond"] = lambda req: Response(
                200, PLAIN_PAGE, "text/html; charset=utf-8")
            shell = s.start_shell(args=["korvexa://dashboard/zonder-achtergrond"])
            s.wait_for_report(lambda r: r.get("kind") == "plain")
            window = s.wait_for_window("Korvexa")

            def white():
                shot = s.screenshot("app_page")
                box = (window.x, window.y, window.x + window.width, window.y + window.height)
                inside = window.width * window.height
                return shot.count(lambda *rgb: near(rgb, WHITE, 4), box) > inside * 0.9

            # The page has loaded; its first paint follows within moments.
            s.poll(white, WAIT, "the page painted white")
            self.assertTrue(shell.running(), shell.stderr)


if __name__ == "__main__":
    unittest.main()
