"""Staying signed in: the lasting cookie of a sign-in is kept on disk, in a
file only the user can read, across quitting and starting and a crash of the
engine's network process; a session cookie ends with the process. (Across an
update's restart: test_updates.py.)"""

import os
import signal
import stat
import unittest
from pathlib import Path

import harness
from harness import LOGIN_COOKIE, SESSION_COOKIE, Session, cookies_of, signing_in


def page_loaded(r):
    return r.get("kind") == "page"


def sign_in_on_every_page(s):
    for path in ("/dashboard", "/dashboard/*"):
        s.server.routes[path] = signing_in(s.server.routes[path])


def page_request_after(s, count, path="/dashboard"):
    """The first request for `path` after the first `count` requests."""
    return s.wait_for_request(lambda r: r["path"] == path and s.server.requests.index(r) >= count)


def network_processes(shell):
    """The engine's network processes among the shell's children."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            comm = (entry / "comm").read_text().strip()
        except OSError:
            continue
        # The kernel keeps 15 characters of the name: "WebKitNetworkPr".
        if int(fields[1]) == shell.pid and comm.startswith("WebKitNetwork"):
            found.append(int(entry.name))
    return found


class SignedIn(unittest.TestCase):
    def test_a_lasting_cookie_outlives_the_process_and_a_session_cookie_does_not(self):
        with Session("signed_in_restart") as s:
            sign_in_on_every_page(s)
            shell = s.start_shell()
            s.wait_for_report(page_loaded)
            # The page's report is sent with both cookies of the sign-in.
            report = s.wait_for_request(lambda r: r["path"] == "/report")
            self.assertEqual(cookies_of(report), {LOGIN_COOKIE: "ja", SESSION_COOKIE: "ja"})
            window = s.wait_for_window("Korvexa")
            s.close_window(window)
            self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)

            # Only the user may read them.
            data = Path(s.env["XDG_DATA_HOME"]) / harness.APP_ID
            self.assertEqual(stat.S_IMODE(data.stat().st_mode), 0o700)
            for entry in data.glob("cookies.sqlite*"):
                self.assertEqual(stat.S_IMODE(entry.lstat().st_mode), 0o600, entry.name)
                self.assertTrue(entry.is_file() and not entry.is_symlink(), entry.name)

            count = len(s.server.requests)
            shell = s.start_shell()
            self.assertEqual(cookies_of(page_request_after(s, count)), {LOGIN_COOKIE: "ja"})
            s.close_window(s.wait_for_window("Korvexa"))
            self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)

    def test_loose_modes_left_by_an_earlier_run_are_tightened(self):
        with Session("signed_in_modes") as s:
            data = Path(s.env["XDG_DATA_HOME"]) / harness.APP_ID
            data.mkdir(mode=0o755)
            data.chmod(0o755)
            planted = s.tmp / "elsewhere"
            planted.write_text("keep")
            (data / "cookies.sqlite").symlink_to(planted)
            sign_in_on_every_page(s)
            shell = s.start_shell()
            s.wait_for_request(lambda r: r["path"] == "/report" and LOGIN_COOKIE in cookies_of(r))
            self.assertEqual(stat.S_IMODE(data.stat().st_mode), 0o700)
            cookies = data / "cookies.sqlite"
            self.assertFalse(cookies.is_symlink())
            self.assertEqual(stat.S_IMODE(cookies.stat().st_mode), 0o600)
            self.assertEqual(planted.read_text(), "keep")
            shell.signal(signal.SIGTERM)
            self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)

    def test_a_crash_of_the_network_process_keeps_the_lasting_cookie(self):
        with Session("signed_in_network_crash") as s:
            sign_in_on_every_page(s)
            shell = s.start_shell()
            s.wait_for_request(lambda r: r["path"] == "/report" and LOGIN_COOKIE in cookies_of(r))
            s.wait_for_window("Korvexa")
            [network] = s.poll(lambda: network_processes(shell), 30, "the network process")
            os.kill(network, signal.SIGKILL)
            s.poll(lambda: network not in network_processes(shell), 30, "the crash")

            # The next load starts a new network process, which reads the file.
            count = len(s.server.requests)
            second = s.start_shell(["korvexa://dashboard/weer"])
            self.assertEqual(second.wait(timeout=20), 0, second.stderr)
            self.assertEqual(cookies_of(page_request_after(s, count, "/dashboard/weer")),
                             {LOGIN_COOKIE: "ja"})
            self.assertTrue(shell.running())
            shell.signal(signal.SIGTERM)
            self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)


if __name__ == "__main__":
    unittest.main()
