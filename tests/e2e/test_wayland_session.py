"""The end of a session under Wayland (headless mutter): the session's signals
and the compositor going away end the shell with status 0 and its window's
size written, as under X11. Positions are the compositor's there: none is
written."""

import signal
import unittest

from harness import Session


def page_loaded(r):
    return r.get("kind") == "page"


class WaylandSessionEnd(unittest.TestCase):
    def assert_ended_with_the_state_written(self, s, shell):
        self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)
        self.assertEqual(s.shell_leftovers(shell), [])
        entry = s.read_state()["main"]
        self.assertEqual((entry["width"], entry["height"]), (1360, 860))
        self.assertFalse(entry["maximized"])
        self.assertNotIn("x", entry)

    def test_session_signals_end_with_status_0_and_write_the_state(self):
        for signum in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signum.name), \
                    Session("wayland_signal_" + signum.name, backend="wayland") as s:
                shell = s.start_shell()
                s.wait_for_report(page_loaded)
                shell.signal(signum)
                self.assert_ended_with_the_state_written(s, shell)

    def test_the_compositor_going_away_ends_with_status_0_and_writes_the_state(self):
        with Session("wayland_compositor_lost", backend="wayland") as s:
            shell = s.start_shell()
            s.wait_for_report(page_loaded)
            s.stop_display()
            self.assert_ended_with_the_state_written(s, shell)


if __name__ == "__main__":
    unittest.main()
