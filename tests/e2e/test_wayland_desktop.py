"""What the desktop sees of the shell under Wayland (headless mutter), where
there are no X properties to read: the shell's side of the Wayland
conversation (WAYLAND_DEBUG on its stderr) shows which token a window was
brought forward with and which window a dialog stands over."""

import unittest

from harness import WAIT, Session
from https_fixtures import BRIDGE_SHELL, BridgeSession, enter_private_https
from test_wayland_focus import FocusHolder
from wayland_trace import trace

CONTEXT = None
MAIN_TITLE = "Korvexa"
DIALOG_TITLE = "Bericht van Korvexa"
PRINT_TITLE = "Print"  # GTK's own, in the session's language (C)


def setUpModule():
    global CONTEXT
    CONTEXT = enter_private_https()


def page_loaded(r):
    return r.get("kind") == "page"


class WaylandDesktop(unittest.TestCase):
    def test_the_launchers_token_is_handed_in_when_the_window_first_shows(self):
        # Until the compositor has the token back, the desktop shows the launch
        # as busy; the window that hands it in also gets the focus the launcher
        # meant it to have.
        with Session("wayland_launch_token", backend="wayland") as s:
            holder = FocusHolder(s)
            token = holder.token()
            s.poll(holder.focused, WAIT, "the other program's window focused")
            env = dict(s.env, XDG_ACTIVATION_TOKEN=token, WAYLAND_DEBUG="client")
            env.pop("DESKTOP_STARTUP_ID", None)
            shell = s.start_shell(env=env)
            s.wait_for_report(page_loaded)
            [main] = s.poll(lambda: trace(shell).titled(MAIN_TITLE), WAIT, "the main window")
            s.poll(lambda: trace(shell).activations, WAIT, "an activation")
            self.assertEqual(trace(shell).activations, [(token, main)])
            s.poll(lambda: not holder.focused(), WAIT, "the shell's window taking the focus")

    def test_the_shells_dialogs_stand_over_its_window(self):
        with BridgeSession("wayland_dialog_parents", CONTEXT, backend="wayland") as s:
            shell = s.start_shell(["korvexa://dashboard/start"], binary=BRIDGE_SHELL,
                                  env=dict(s.env, WAYLAND_DEBUG="client"))
            s.wait_for_report(page_loaded)
            # The print dialog leaves the page running; the page's alert waits
            # for its answer, so it comes last.
            s.driver.run(s, "print(); return true;")
            s.driver.start("alert('Opgeslagen');")
            found = s.poll(lambda: (lambda t: t if t.titled(PRINT_TITLE) and t.titled(DIALOG_TITLE)
                                    else None)(trace(shell)), WAIT, "both dialogs")
            [main] = found.titled(MAIN_TITLE)
            self.assertIsNone(main["parent"])
            for title in (PRINT_TITLE, DIALOG_TITLE):
                [dialog] = found.titled(title)
                self.assertIs(dialog["parent"], main, title)
            self.assertEqual(len(found.windows), 3, found.windows)


if __name__ == "__main__":
    unittest.main()
