"""What the desktop sees of the shell under Wayland (headless mutter), where
there are no X properties to read: the shell's side of the Wayland
conversation (WAYLAND_DEBUG on its stderr) shows which window a dialog stands
over and which token a window was brought forward with; the dock hears the
badge's count over the session bus."""

import json
import re
import signal
import unittest

from harness import WAIT, Session
from https_fixtures import BRIDGE_SHELL, BridgeSession, enter_private_https
from test_bridge_commands import LauncherEntries
from test_wayland_focus import FocusHolder
from wayland_trace import trace

CONTEXT = None
MAIN_TITLE = "Korvexa"
DIALOG_TITLE = "Bericht van Korvexa"
PRINT_TITLE = "Print"  # GTK's own, in the session's language (C)

def setUpModule():
    global CONTEXT
    CONTEXT = enter_private_https()


class ScaledSession(Session):
    """A Wayland session whose 1920 x 1080 monitor is scaled by 2 (960 x 540
    for programs), as GNOME does it with fractional scaling on: the
    compositor's layout in logical pixels, which GTK 3 reads right. (Without
    it the layout is in device pixels and GTK 3 takes the monitor for 1920 x
    1080.) Windows as large as the screen are not maximised for them, as
    openbox does not under X11."""

    def __init__(self, name):
        super().__init__(name, backend="wayland", env={"GSETTINGS_BACKEND": "keyfile"})

    def _start_mutter(self, runtime):
        settings = self.tmp / "home/.config/glib-2.0/settings"
        settings.mkdir(parents=True, exist_ok=True)
        (settings / "keyfile").write_text(
            "[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n"
            "auto-maximize=false\n")
        super()._start_mutter(runtime)
        config = ["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig",
                  "--object-path", "/org/gnome/Mutter/DisplayConfig", "--method"]
        state = self.run(config + ["org.gnome.Mutter.DisplayConfig.GetCurrentState"]).stdout
        serial = re.match(r"\(uint32 (\d+),", state).group(1)
        connector, mode = re.search(r"\(\('([^']+)'.*?\[\('([^']+)'", state).groups()
        self.run(config + ["org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig", serial, "1",
                           f"[(0, 0, 2.0, 0, true, [('{connector}', '{mode}', @a{{sv}} {{}})])]",
                           "{'layout-mode': <uint32 1>}"])
        self.poll(lambda: "(0, 0, 2.0," in self.run(
            config + ["org.gnome.Mutter.DisplayConfig.GetCurrentState"]).stdout, WAIT,
            "the monitor scaled by 2")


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

    def test_the_window_fits_a_scaled_monitor_title_bar_included(self):
        # A first start, then a size remembered from a larger screen.
        with ScaledSession("wayland_fit_scaled") as s:
            for remembered in (None, {"width": 1360, "height": 860, "maximized": False,
                                      "fullscreen": False}):
                if remembered:
                    s.state_file.write_text(json.dumps({"main": remembered}))
                before = len([r for r in s.server.reports if page_loaded(r)])
                shell = s.start_shell(env=dict(s.env, WAYLAND_DEBUG="client"))
                page = s.poll(lambda: [r for r in s.server.reports if page_loaded(r)][before:],
                              WAIT, "the page")[0]
                [main] = s.poll(lambda: [w for w in trace(shell).titled(MAIN_TITLE)
                                         if w["geometries"]], WAIT, "the window's size")
                # Every size it asks for, from the first: a compositor that
                # lets a window overflow its monitor is not needed to mend it.
                for _, _, width, height in main["geometries"]:
                    self.assertLessEqual(width, 960, remembered)
                    self.assertLessEqual(height, 540, remembered)
                    self.assertGreater(width * height, 960 * 540 * 0.8, remembered)
                shell.signal(signal.SIGTERM)
                self.assertEqual(shell.wait(timeout=30), 0, shell.stderr[-2000:])
                # What fitted is what is remembered: the page's size.
                entry = s.read_state()["main"]
                self.assertEqual((entry["width"], entry["height"]),
                                 (page["innerWidth"], page["innerHeight"]), remembered)
                self.assertFalse(entry["maximized"])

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

    def test_the_badge_reaches_the_dock_as_a_count(self):
        # No window icon to draw it into under Wayland: the launcher entry is
        # what carries it, and the window stays as it was.
        with BridgeSession("wayland_badge", CONTEXT, backend="wayland") as s:
            launcher = LauncherEntries(s)
            shell = s.start_shell(["korvexa://dashboard/start"], binary=BRIDGE_SHELL)
            s.wait_for_report(page_loaded)
            for count in (3, 12, 0):
                r = s.driver.invoke(s, "desktop_set_badge", {"count": count})
                self.assertTrue(r["ok"], r)
            entry = "application://nl.korvexa.desktop.desktop"
            s.poll(lambda: len(launcher.updates()) >= 3, WAIT, "three launcher-entry updates")
            self.assertEqual(launcher.updates(),
                             [(entry, 3, True), (entry, 12, True), (entry, 0, False)])
            # Still answering, its title command too.
            r = s.driver.invoke(s, "desktop_set_title", {"title": "Aangifte"})
            self.assertTrue(r["ok"], r)
            self.assertTrue(shell.running())


if __name__ == "__main__":
    unittest.main()
