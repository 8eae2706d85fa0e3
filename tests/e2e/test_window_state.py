"""Window state between runs: size, position, maximised and full screen. Under
Wayland the compositor places windows and tells no program where: size and
the maximised and full-screen states are kept, a position never."""

import json
import unittest

from harness import Session, session_backend_is_wayland, skip_under_wayland


def page_loaded(r):
    return r.get("kind") == "page"


def write_state(s, text):
    s.state_file.parent.mkdir(parents=True, exist_ok=True)
    s.state_file.write_text(text)


def close_and_wait(test, s, shell, window):
    s.close_window(window)
    test.assertEqual(shell.wait(timeout=20), 0, shell.stderr)


class WindowState(unittest.TestCase):
    def test_a_window_closed_maximised_or_full_screen_opens_so_again(self):
        for state, setter in (("maximized", Session.set_maximized),
                              ("fullscreen", Session.set_fullscreen)):
            with self.subTest(state=state), Session("reopen_" + state, window_manager=True) as s:
                shell = s.start_shell()
                s.wait_for_report(page_loaded)
                window = s.wait_for_window("Korvexa")
                normal = (window.x, window.y, window.width, window.height)
                setter(s, window, True)
                big = s.wait_for_window("Korvexa", predicate=lambda w: getattr(w, state))
                self.assertGreater(big.width, 1360)
                close_and_wait(self, s, shell, big)
                entry = s.read_state()["main"]
                self.assertTrue(entry[state])
                # The normal size is kept while the window is big (the place is
                # the frame's, checked below through the next run).
                self.assertEqual((entry["width"], entry["height"]), normal[2:])

                shell = s.start_shell()
                again = s.wait_for_window("Korvexa", predicate=lambda w: getattr(w, state))
                self.assertGreater(again.width, 1360)
                setter(s, again, False)
                back = s.wait_for_window("Korvexa", predicate=lambda w: not getattr(w, state))
                self.assertEqual((back.x, back.y, back.width, back.height), normal)
                close_and_wait(self, s, shell, back)
                self.assertFalse(s.read_state()["main"][state])

    def test_remembered_size_and_place_are_applied_and_kept_on_screen(self):
        # The screen is 1920 x 1080; no window manager, so positions are exact.
        cases = [
            ("on screen", (100, 50), (100, 50)),
            ("off to the bottom right", (5000, 3000), (1920 - 1200, 1080 - 760)),
            ("off to the top left", (-4000, -900), (0, 0)),
        ]
        if session_backend_is_wayland:
            # The compositor places the window: a stored place is neither
            # applied nor written again, the size is.
            cases = [("on screen", (100, 50), (None, None))]
        for name, stored, expected in cases:
            with self.subTest(name), Session("remembered_place") as s:
                write_state(s, json.dumps({"main": {
                    "width": 1200, "height": 760, "x": stored[0], "y": stored[1],
                    "maximized": False, "fullscreen": False}}))
                shell = s.start_shell()
                window = s.wait_for_window("Korvexa")
                self.assertEqual((window.width, window.height), (1200, 760))
                self.assertEqual((window.x, window.y), expected)
                report = s.wait_for_report(page_loaded)
                self.assertEqual((report["innerWidth"], report["innerHeight"]), (1200, 760))
                close_and_wait(self, s, shell, window)
                entry = s.read_state()["main"]
                self.assertEqual((entry["width"], entry["height"]), (1200, 760))
                self.assertEqual((entry.get("x"), entry.get("y")), expected)

    def test_a_remembered_size_below_the_minimum_gives_the_minimum(self):
        with Session("below_minimum") as s:
            write_state(s, '{"main":{"width":400,"height":300}}')
            shell = s.start_shell()
            window = s.wait_for_window("Korvexa")
            self.assertEqual((window.width, window.height), (1100, 700))
            close_and_wait(self, s, shell, window)

    @skip_under_wayland("same under both display systems")
    def test_an_unreadable_state_file_counts_as_empty_and_is_overwritten(self):
        for name, text in (("not json", "{\"main\": {\"width\": 12"),
                           ("wrong types", '{"main": {"width": "huge", "height": []}}'),
                           ("binary", "\x00\x01\x02")):
            with self.subTest(name), Session("corrupt_state") as s:
                write_state(s, text)
                shell = s.start_shell()
                window = s.wait_for_window("Korvexa")
                self.assertEqual((window.width, window.height), (1360, 860))
                close_and_wait(self, s, shell, window)
                entry = s.read_state()["main"]
                self.assertEqual((entry["width"], entry["height"]), (1360, 860))


if __name__ == "__main__":
    unittest.main()
