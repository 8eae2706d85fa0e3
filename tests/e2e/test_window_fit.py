"""The main window fits its screen: small screens, high scale, remembered
states from a larger screen. Under a window manager, so the frame counts."""

import json
import time
import unittest

from harness import Session

# Screens smaller, in logical pixels, than the window's usual minimum of
# 1100 x 700: 1920 x 1080 at scale 2 is 960 x 540.
SCREENS = [
    ("full hd at scale 2", "1920x1080x24", 1920, 1080, {"GDK_SCALE": "2"}),
    ("1280 x 720", "1280x720x24", 1280, 720, {}),
]


def page_loaded(r):
    return r.get("kind") == "page"


class WindowFit(unittest.TestCase):
    def assert_inside(self, s, width, height):
        """The window, frame included, lies inside the screen and fills most of
        it, and holds so for a moment (a window manager may still move it)."""
        window = s.wait_for_window("Korvexa")
        s.wait_for_report(page_loaded)
        for _ in range(5):
            window = s.wait_for_window("Korvexa")
            x, y, w, h = s.outer_rect(window)
            self.assertGreaterEqual(x, 0, (x, y, w, h))
            self.assertGreaterEqual(y, 0, (x, y, w, h))
            self.assertLessEqual(x + w, width, (x, y, w, h))
            self.assertLessEqual(y + h, height, (x, y, w, h))
            # Shrunk to the screen, not to something small.
            self.assertGreater(w, width * 0.8, (x, y, w, h))
            self.assertGreater(h, height * 0.8, (x, y, w, h))
            time.sleep(0.2)
        return window

    def test_a_first_start_fits_the_screen(self):
        for name, screen, width, height, env in SCREENS:
            with self.subTest(name), Session("fit_first_start", window_manager=True,
                                             screen=screen, env=env) as s:
                shell = s.start_shell()
                window = self.assert_inside(s, width, height)
                # The frame is the window manager's: it was there and was counted.
                self.assertGreater(sum(s.frame_extents(window)), 0)
                s.close_window(window)
                self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)
                # What fitted is what is remembered.
                entry = s.read_state()["main"]
                scale = int(env.get("GDK_SCALE", "1"))
                self.assertEqual((entry["width"] * scale, entry["height"] * scale),
                                 (window.width, window.height))

    def test_a_remembered_state_from_a_larger_screen_is_placed_to_fit(self):
        # 1360 x 860 at a place that was fine on a larger screen.
        for name, screen, width, height, env in SCREENS:
            with self.subTest(name), Session("fit_remembered", window_manager=True,
                                             screen=screen, env=env) as s:
                s.state_file.parent.mkdir(parents=True, exist_ok=True)
                s.state_file.write_text(json.dumps({"main": {
                    "width": 1360, "height": 860, "x": 500, "y": 300,
                    "maximized": False, "fullscreen": False}}))
                shell = s.start_shell()
                window = self.assert_inside(s, width, height)
                s.close_window(window)
                self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)


if __name__ == "__main__":
    unittest.main()
