"""The ways out: closing the main window and the signals of a session ending all
end the process with status 0, write the window state and leave nothing behind.
Under Wayland the compositor places windows and tells no program where: the
state then holds no position."""

import signal
import time
import unittest

from harness import Session, skip_under_wayland


def page_loaded(r):
    return r.get("kind") == "page"


def change_window(s, window):
    """What a user does to the window before the session ends: under X11 a new
    size (without a window manager it applies at once), under Wayland, where
    only the compositor sizes windows, maximising it. Returns the state the
    shell must write for it: (width, height, maximized)."""
    if s.wayland:
        s.set_maximized(window)
        s.wait_for_window("Korvexa", predicate=lambda w: w.maximized)
        s.wait_for_page_size(1920, 1080 - window.titlebar)
        return (1360, 860, True)
    s.run(["xdotool", "windowsize", str(window.xid), "1250", "780"])
    s.wait_for_window("Korvexa", predicate=lambda w: (w.width, w.height) == (1250, 780))
    # The X server has the size at once; the shell once its page has it.
    s.wait_for_page_size(1250, 780)
    return (1250, 780, False)


class Exit(unittest.TestCase):
    def assert_ended_with_the_state_written(self, s, shell, expected):
        self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)
        self.assertEqual(s.shell_leftovers(shell), [])
        entry = s.read_state()["main"]
        self.assertEqual((entry["width"], entry["height"], entry["maximized"]), expected)
        if s.wayland:
            self.assertNotIn("x", entry)
            self.assertNotIn("y", entry)
        return entry

    def test_closing_the_main_window_ends_with_status_0_and_writes_the_state(self):
        with Session("close_window") as s:
            shell = s.start_shell()
            s.wait_for_report(page_loaded)
            window = s.wait_for_window("Korvexa")
            self.assertFalse(s.state_file.exists())

            s.close_window(window)
            entry = self.assert_ended_with_the_state_written(s, shell, (1360, 860, False))
            if not s.wayland:
                self.assertEqual((entry["x"], entry["y"]), (window.x, window.y))
            self.assertFalse(entry["fullscreen"])

    def test_session_signals_end_with_status_0_and_write_the_current_state(self):
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signum.name), Session("signal_" + signum.name) as s:
                shell = s.start_shell()
                s.wait_for_report(page_loaded)
                expected = change_window(s, s.wait_for_window("Korvexa"))
                shell.signal(signum)
                self.assert_ended_with_the_state_written(s, shell, expected)

    def test_the_display_going_away_ends_with_status_0_and_writes_the_state(self):
        with Session("display_lost") as s:
            shell = s.start_shell()
            s.wait_for_report(page_loaded)
            expected = change_window(s, s.wait_for_window("Korvexa"))
            # The shell counts a size as the window's normal size once it has stood
            # for 300 ms, which nothing outside the shell can see: wait well past it.
            time.sleep(1)

            s.stop_display()
            self.assert_ended_with_the_state_written(s, shell, expected)

    @skip_under_wayland("same under both display systems")
    def test_a_process_killed_from_outside_saves_nothing(self):
        with Session("killed") as s:
            s.state_file.parent.mkdir(parents=True)
            before = '{"main":{"width":1200,"height":760,"maximized":false,"fullscreen":false}}'
            s.state_file.write_text(before)
            shell = s.start_shell()
            window = s.wait_for_window("Korvexa")
            self.assertEqual((window.width, window.height), (1200, 760))
            s.run(["xdotool", "windowsize", str(window.xid), "1300", "800"])
            s.wait_for_window("Korvexa", predicate=lambda w: (w.width, w.height) == (1300, 800))
            shell.signal(signal.SIGKILL)
            shell.wait(timeout=20)
            self.assertEqual(s.state_file.read_text(), before)


if __name__ == "__main__":
    unittest.main()
