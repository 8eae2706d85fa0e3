"""The main window fits its screen: small screens, high scale, remembered
states from a larger screen. Under a window manager, so the frame counts; under
Wayland the title bar GTK draws itself counts, and the sizes are read from what
the shell asks the compositor for (no program can see a window's place there)."""

import json
import signal
import time
import unittest

from harness import WAIT, Session
from wayland_trace import trace

# Screens smaller, in logical pixels, than the window's usual minimum of
# 1100 x 700: 1920 x 1080 at scale 2 is 960 x 540.
SCREENS = [
    ("full hd at scale 2", "1920x1080x24", 960, 540, 2),
    ("1280 x 720", "1280x720x24", 1280, 720, 1),
]


def page_loaded(r):
    return r.get("kind") == "page"


class WindowFit(unittest.TestCase):
    def start(self, s):
        if s.wayland:
            return s.start_shell(env=dict(s.env, WAYLAND_DEBUG="client"))
        return s.start_shell()

    def assert_inside(self, s, shell, width, height, scale):
        """The window, frame included, lies inside the screen and fills most of
        it, and holds so for a moment (a window manager may still move it)."""
        if s.wayland:
            return self.assert_asked_inside(s, shell, width, height)
        window = s.wait_for_window("Korvexa")
        s.wait_for_report(page_loaded)
        for _ in range(5):
            window = s.wait_for_window("Korvexa")
            x, y, w, h = s.outer_rect(window)
            self.assertGreaterEqual(x, 0, (x, y, w, h))
            self.assertGreaterEqual(y, 0, (x, y, w, h))
            self.assertLessEqual(x + w, width * scale, (x, y, w, h))
            self.assertLessEqual(y + h, height * scale, (x, y, w, h))
            # Shrunk to the screen, not to something small.
            self.assertGreater(w, width * scale * 0.8, (x, y, w, h))
            self.assertGreater(h, height * scale * 0.8, (x, y, w, h))
            time.sleep(0.2)
        return window

    def assert_asked_inside(self, s, shell, width, height):
        """Every size the shell asks the compositor for, title bar included,
        fits the monitor and fills most of it, from the first: a compositor
        that lets a window overflow its monitor is not needed to mend it."""
        s.wait_for_report(page_loaded)
        [main] = s.poll(lambda: [w for w in trace(shell).titled("Korvexa") if w["geometries"]],
                        WAIT, "the window's size")
        for _, _, w, h in main["geometries"]:
            self.assertLessEqual(w, width, main["geometries"])
            self.assertLessEqual(h, height, main["geometries"])
            self.assertGreater(w, width * 0.8, main["geometries"])
            self.assertGreater(h, height * 0.8, main["geometries"])
        return main

    def end(self, s, shell, window):
        if s.wayland:
            shell.signal(signal.SIGTERM)
        else:
            s.close_window(window)
        self.assertEqual(shell.wait(timeout=20), 0, shell.stderr[-2000:])

    def test_a_first_start_fits_the_screen(self):
        for name, screen, width, height, scale in SCREENS:
            with self.subTest(name), Session("fit_first_start", window_manager=True,
                                             screen=screen, monitor_scale=scale) as s:
                shell = self.start(s)
                window = self.assert_inside(s, shell, width, height, scale)
                page = [r for r in s.server.reports if page_loaded(r)][-1]
                if not s.wayland:
                    # The frame is the window manager's: it was there and was counted.
                    self.assertGreater(sum(s.frame_extents(window)), 0)
                self.end(s, shell, window)
                # What fitted is what is remembered: the page's size.
                entry = s.read_state()["main"]
                self.assertEqual((entry["width"], entry["height"]),
                                 (page["innerWidth"], page["innerHeight"]))
                if not s.wayland:
                    self.assertEqual((entry["width"] * scale, entry["height"] * scale),
                                     (window.width, window.height))
                else:
                    # The title bar was there and was counted.
                    self.assertGreater(window["geometries"][-1][3], entry["height"])

    def test_a_remembered_state_from_a_larger_screen_is_placed_to_fit(self):
        # 1360 x 860 at a place that was fine on a larger screen (under
        # Wayland the place is not read).
        for name, screen, width, height, scale in SCREENS:
            with self.subTest(name), Session("fit_remembered", window_manager=True,
                                             screen=screen, monitor_scale=scale) as s:
                s.state_file.parent.mkdir(parents=True, exist_ok=True)
                s.state_file.write_text(json.dumps({"main": {
                    "width": 1360, "height": 860, "x": 500, "y": 300,
                    "maximized": False, "fullscreen": False}}))
                shell = self.start(s)
                window = self.assert_inside(s, shell, width, height, scale)
                self.end(s, shell, window)


if __name__ == "__main__":
    unittest.main()
