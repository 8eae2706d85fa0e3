"""The ways out: closing the main window and the signals of a session ending all
end the process with status 0, write the window state and leave nothing behind."""

import signal
import time
import unittest

import harness
from harness import Session


def page_loaded(r):
    return r.get("kind") == "page"


class Exit(unittest.TestCase):
    def test_closing_the_main_window_ends_with_status_0_and_writes_the_state(self):
        with Session("close_window") as s:
            shell = s.start_shell()
            s.wait_for_report(page_loaded)
            window = s.wait_for_window("Korvexa")
            self.assertFalse(s.state_file.exists())

            s.close_window(window)
            self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)
            self.assertEqual(s.shell_leftovers(shell), [])
            entry = s.read_state()["main"]
            self.assertEqual((entry["width"], entry["height"]), (1360, 860))
            self.assertEqual((entry["x"], entry["y"]), (window.x, window.y))
            self.assertFalse(entry["maximized"])
            self.assertFalse(entry["fullscreen"])

    def test_session_signals_end_with_status_0_and_write_the_current_state(self):
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signum.name), Session("signal_" + signum.name) as s:
                shell = s.start_shell()
                s.wait_for_report(page_loaded)
                window = s.wait_for_window("Korvexa")
                # A size the user gave it; without a window manager it applies at once.
                s.run(["xdotool", "windowsize", str(window.xid), "1250", "780"])
                s.wait_for_window("Korvexa", predicate=lambda w: (w.width, w.height) == (1250, 780))
                # The X server has the size at once; the shell once its page has it.
                s.wait_for_page_size(1250, 780)

                shell.signal(signum)
                self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)
                self.assertEqual(s.shell_leftovers(shell), [])
                entry = s.read_state()["main"]
                self.assertEqual((entry["width"], entry["height"]), (1250, 780))

    def test_the_display_going_away_ends_with_status_0_and_writes_the_state(self):
        with Session("display_lost") as s:
            shell = s.start_shell()
            s.wait_for_report(page_loaded)
            window = s.wait_for_window("Korvexa")
            s.run(["xdotool", "windowsize", str(window.xid), "1250", "780"])
            s.wait_for_window("Korvexa", predicate=lambda w: (w.width, w.height) == (1250, 780))
            s.wait_for_page_size(1250, 780)
            # The shell counts a size as the window's normal size once it has stood
            # for 300 ms, which nothing outside the shell can see: wait well past it.
            time.sleep(1)

            s.stop_display()
            self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)
            self.assertEqual(s.shell_leftovers(shell), [])
            entry = s.read_state()["main"]
            self.assertEqual((entry["width"], entry["height"]), (1250, 780))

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
