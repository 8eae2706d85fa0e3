"""Under a Wayland compositor that prevents focus stealing (headless mutter), a
second start and a tapped notification bring the running shell's window
forward only with a token from the desktop: here one the compositor gave out
to another program's window while that window had the focus."""

import subprocess
import threading
import unittest

from desktop_fixtures import FIXTURES, PYTHON, NotificationServer
from harness import WAIT, Session
from https_fixtures import BRIDGE_SHELL, BridgeSession, enter_private_https

CONTEXT = None


def setUpModule():
    global CONTEXT
    CONTEXT = enter_private_https()


class FocusHolder:
    """Another program's window; reads its lines in the background."""

    def __init__(self, session):
        self.lines = []
        self.proc = session._spawn([PYTHON, str(FIXTURES / "focus_holder.py")],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.strip())

    def token(self):
        found = Session.poll(lambda: [l for l in self.lines if l.startswith("token ")], WAIT,
                             "an activation token from the compositor")
        return found[0].split(" ", 1)[1]

    def focused(self):
        states = [l for l in self.lines if l in ("active", "inactive")]
        return bool(states) and states[-1] == "active"


class WaylandFocus(unittest.TestCase):
    def test_a_second_start_with_the_launchers_wayland_token_takes_the_focus(self):
        with Session("wayland_focus", backend="wayland") as s:
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "page")
            holder = FocusHolder(s)
            token = holder.token()
            self.assertTrue(token)
            s.poll(holder.focused, WAIT, "the other program's window focused")
            # As a launcher with a newer GLib or another desktop starts it: the
            # token under the Wayland name only.
            env = dict(s.env, XDG_ACTIVATION_TOKEN=token)
            env.pop("DESKTOP_STARTUP_ID", None)
            second = s.start_shell(["korvexa://dashboard/hier"], env=env)
            self.assertEqual(second.wait(), 0)
            s.poll(lambda: not holder.focused(), WAIT, "the shell's window taking the focus")

    def test_a_tapped_notification_takes_the_focus_with_the_servers_token(self):
        with BridgeSession("wayland_notification_focus", CONTEXT, backend="wayland") as s:
            notifications = NotificationServer(s)
            s.start_shell(["korvexa://dashboard/start?bridge=1"], binary=BRIDGE_SHELL)
            s.wait_for_report(lambda r: r.get("kind") == "page")
            r = s.driver.invoke(s, "desktop_notify", {"title": "Klaar", "path": "/dashboard/klaar"})
            self.assertTrue(r["ok"], r)
            [shown] = notifications.wait_for(1)
            holder = FocusHolder(s)
            token = holder.token()
            s.poll(holder.focused, WAIT, "the other program's window focused")
            notifications.invoke(shown["id"], token=token)
            s.wait_for_report(lambda r: r.get("kind") == "event"
                              and r.get("type") == "kx:desktop-open"
                              and r.get("detail") == "/dashboard/klaar")
            s.poll(lambda: not holder.focused(), WAIT, "the shell's window taking the focus")


if __name__ == "__main__":
    unittest.main()
