"""A second start while the shell runs: it brings the one window back and hands
over a korvexa: link, whichever way it was started (a terminal, the desktop's
"open" through the installed desktop entry, with the desktop's activation
token); a notification click opens its path once. Under Wayland a window takes
the focus only with a token the compositor issued: there the hand-over is
checked here, the focus it brings in test_wayland_focus, with a real token."""

import re
import subprocess
import unittest
from pathlib import Path

from desktop_fixtures import NotificationServer
from harness import skip_under_wayland
from https_fixtures import BRIDGE_SHELL, PUBLIC_ORIGIN, BridgeSession, enter_private_https

DESKTOP_ENTRY = Path(__file__).resolve().parents[2] / "packaging/linux/nl.korvexa.desktop.desktop"
CONTEXT = None


def setUpModule():
    global CONTEXT
    CONTEXT = enter_private_https()


def is_open_event(detail=None):
    return lambda r: (r.get("kind") == "event" and r.get("type") == "kx:desktop-open"
                      and (detail is None or r.get("detail") == detail))


class SecondLaunch(unittest.TestCase):
    def start(self, s):
        s.start_shell(["korvexa://dashboard/start?bridge=1"], binary=BRIDGE_SHELL)
        page = s.wait_for_report(lambda r: r.get("kind") == "page")
        return page, s.wait_for_window()

    def minimise(self, s, win):
        if s.wayland:
            return  # nothing but a token could bring it back (see the module's note)
        s.run(["xdotool", "windowminimize", str(win.xid)])
        s.poll(lambda: "_NET_WM_STATE_HIDDEN" in s.window_info(win.xid).states, 10,
               "the window minimised")

    def assert_in_front(self, s, win):
        if s.wayland:
            # Still the one window, shown.
            self.assertEqual([w.title for w in s.windows("Korvexa")], ["Korvexa"])
            return

        def in_front():
            info = s.window_info(win.xid)
            mapped = "IsViewable" in s.run(["xwininfo", "-id", str(win.xid)]).stdout
            active = s.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).stdout
            focused = re.search(r"0x[0-9a-f]+", active)
            return (mapped and "_NET_WM_STATE_HIDDEN" not in info.states and focused
                    and int(focused.group(0), 16) == win.xid)

        s.poll(in_front, 10, "the window mapped, restored and focused")

    def open_events(self, s):
        return sorted(r["detail"] for r in s.server.reports if is_open_event()(r))

    def test_a_second_start_restores_the_window_and_hands_over_only_one_korvexa_link(self):
        with BridgeSession("second_launch", CONTEXT, window_manager=True) as s:
            page, win = self.start(s)
            # Each of these only brings the window back: no link, two links,
            # links of other schemes, arguments shaped like options.
            for args in ([], ["korvexa://dashboard/a", "korvexa://dashboard/b"],
                         [f"{PUBLIC_ORIGIN}/dashboard/x"], ["korvexa-dev://dashboard/x"],
                         ["--gapplication-service"], ["-e", "korvexa://dashboard/x"]):
                with self.subTest(args=args):
                    self.minimise(s, win)
                    second = s.start_shell(args, binary=BRIDGE_SHELL)
                    self.assertEqual(second.wait(20), 0, second.stderr)
                    self.assertEqual(second.stdout, "")
                    self.assert_in_front(s, win)
            # One link of our scheme: its path, or the dashboard for a link
            # outside it, reaches the page, which stays where it is.
            for link, path in (("korvexa://settings", "/dashboard"),
                               ("korvexa://dashboard/reports?year=2024",
                                "/dashboard/reports?year=2024")):
                self.minimise(s, win)
                second = s.start_shell([link], binary=BRIDGE_SHELL)
                self.assertEqual(second.wait(20), 0, second.stderr)
                s.wait_for_report(is_open_event(path))
                self.assert_in_front(s, win)
            # The page heard of these two links and of nothing before them.
            self.assertEqual(self.open_events(s), ["/dashboard", "/dashboard/reports?year=2024"])
            here = s.driver.run(s, "return location.href;")
            self.assertEqual(here["value"], page["href"])
            self.assertEqual(len(s.windows("Korvexa")), 1)

    def test_the_desktop_opens_a_link_through_the_installed_entry_with_its_token(self):
        with BridgeSession("desktop_open", CONTEXT, window_manager=True) as s:
            # The packaged desktop entry, installed for this user only, its
            # program being the build under test.
            # Only this user's entries count for the desktop's commands.
            desktop = dict(s.env, XDG_DATA_DIRS=str(s.tmp / "no-system-data"))
            apps = Path(s.env["XDG_DATA_HOME"]) / "applications"
            apps.mkdir(parents=True, exist_ok=True)
            entry = DESKTOP_ENTRY.read_text()
            self.assertIn("\nExec=korvexa %u\n", entry)
            (apps / DESKTOP_ENTRY.name).write_text(
                entry.replace("\nExec=korvexa %u\n", f"\nExec={BRIDGE_SHELL} %u\n"))
            s.run(["update-desktop-database", str(apps)])
            handler = s.run(["gio", "mime", "x-scheme-handler/korvexa"], env=desktop).stdout
            self.assertIn(DESKTOP_ENTRY.name, handler)

            _, win = self.start(s)
            self.minimise(s, win)
            s.run(["gio", "open", "korvexa://dashboard/via-desktop?x=1"], env=desktop)
            s.wait_for_report(is_open_event("/dashboard/via-desktop?x=1"))
            self.assert_in_front(s, win)

            # The activation token a desktop gives the program it starts goes
            # with the hand-over, for the running shell to take the focus with.
            seen_file = s.tmp / "bus-monitor.txt"
            with open(seen_file, "w") as out:
                monitor = subprocess.Popen(
                    ["dbus-monitor", "--session", "interface='org.gtk.Application'"],
                    env=s.env, stdout=out, start_new_session=True)
            try:
                # It prints the loss of its own name once it listens as a monitor.
                s.poll(lambda: "NameLost" in seen_file.read_text(), 10, "the bus monitor")
                env = dict(s.env, DESKTOP_STARTUP_ID="kx-test_TIME4242",
                           XDG_ACTIVATION_TOKEN="kx-activation-token")
                second = s.start_shell([], binary=BRIDGE_SHELL, env=env)
                self.assertEqual(second.wait(20), 0, second.stderr)
            finally:
                monitor.terminate()
                monitor.wait(10)
            seen = seen_file.read_text()
            call = seen[seen.index("member=CommandLine"):]
            self.assertRegex(call, r'string "desktop-startup-id"\s+variant\s+string "kx-test_TIME4242"')
            self.assertRegex(call,
                             r'string "activation-token"\s+variant\s+string "kx-activation-token"')
            self.assertEqual(self.open_events(s), ["/dashboard/via-desktop?x=1"])

    @skip_under_wayland("same under both display systems (the focus a tap brings: "
                        "test_wayland_focus)")
    def test_a_notification_click_opens_its_path_once_and_a_button_does_nothing(self):
        with BridgeSession("notification_taps", CONTEXT, window_manager=True) as s:
            notifications = NotificationServer(s)
            _, win = self.start(s)
            for title, path in (("Knop", "/dashboard/knop"), ("Klaar", "/dashboard/klaar")):
                r = s.driver.invoke(s, "desktop_notify", {"title": title, "path": path})
                self.assertTrue(r["ok"], r)
            ids = {n["summary"]: n["id"] for n in notifications.wait_for(2)}

            # A button of the first does nothing; a click on the second opens its path.
            self.minimise(s, win)
            notifications.invoke(ids["Knop"], "knop")
            notifications.invoke(ids["Klaar"], keep=True)
            s.wait_for_report(is_open_event("/dashboard/klaar"))
            self.assert_in_front(s, win)

            # The second click on the notification, still on screen, finds no
            # path any more: the window only comes back.
            self.minimise(s, win)
            notifications.invoke(ids["Klaar"])
            self.assert_in_front(s, win)
            # A link handed over after it is the next event the page hears.
            second = s.start_shell(["korvexa://dashboard/daarna"], binary=BRIDGE_SHELL)
            self.assertEqual(second.wait(20), 0, second.stderr)
            s.wait_for_report(is_open_event("/dashboard/daarna"))
            self.assertEqual(self.open_events(s), ["/dashboard/daarna", "/dashboard/klaar"])


if __name__ == "__main__":
    unittest.main()
