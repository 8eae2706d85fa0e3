"""The four host commands as the web application calls them from its page on
the service's public host over https, and what the user sees: the window's
title and its icon as a taskbar reads them, the notification at the desktop's
notification server, the print dialog. Calls with arguments that do not fit,
and every call from the same page served over plain http, are rejected and
change nothing. Under Wayland, where a window has no icon and no program can
read another's windows, the title and the dialogs are read from what the shell
asks the compositor for, and the badge reaches the dock alone."""

import re
import subprocess
import unittest

import harness
from desktop_fixtures import NotificationServer
from harness import WAIT, TestServer, skip_under_wayland
from https_fixtures import (BRIDGE_HTTP_SHELL, BRIDGE_SHELL, PUBLIC_ORIGIN, BridgeSession,
                            PageDriver, argb, dialogs_over, enter_private_https, window_icons,
                            window_title)
from wayland_trace import trace

ORANGE = (0xF9, 0x7E, 0x1F)  # the badge's disc
CONTEXT = None


def setUpModule():
    global CONTEXT
    CONTEXT = enter_private_https()


def corner(width, height):
    """The bottom-right square the badge is drawn into: two fifths of the icon."""
    side = max(1, min(width, height) * 2 // 5)
    return width - side, height - side, width, height


def orange_share(icon):
    """Share of the corner square's pixels that are the badge's opaque orange."""
    w, h, pixels = icon
    x0, y0, x1, y1 = corner(w, h)
    hits = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            a, r, g, b = argb(pixels[y * w + x])
            if a > 200 and all(abs(c - t) <= 20 for c, t in zip((r, g, b), ORANGE)):
                hits += 1
    return hits / ((x1 - x0) * (y1 - y0))


def outside_corner_equal(badged, plain):
    w, h, a = badged
    _, _, b = plain
    x0, y0, _, _ = corner(w, h)
    return all(a[i] == b[i] for i in range(w * h) if not (i % w >= x0 and i // w >= y0))


class LauncherEntries:
    """The launcher-entry Update signals on the session bus, as a dock sees them."""

    def __init__(self, s):
        self.file = s.artifacts / "launcher-entry.log"
        with open(self.file, "wb") as out:
            s._spawn(["dbus-monitor", "--session",
                      "type='signal',interface='com.canonical.Unity.LauncherEntry'"],
                     stdout=out, stderr=subprocess.DEVNULL)
        # Once it is a monitor, it has given up its own name.
        s.poll(lambda: "member=NameLost" in self.file.read_text(), 10, "dbus-monitor")

    def updates(self):
        """(application URI, count, count-visible) of every Update, in order."""
        found = []
        for block in self.file.read_text().split("\nsignal ")[1:]:
            if "member=Update" not in block:
                continue
            uri = re.search(r'string "(application://[^"]*)"', block)
            count = re.search(r'string "count"\s+variant\s+int64 (\d+)', block)
            visible = re.search(r'string "count-visible"\s+variant\s+boolean (\w+)', block)
            found.append((uri and uri.group(1), count and int(count.group(1)),
                          visible and visible.group(1) == "true"))
        return found


class MainWindow:
    """The shell's main window as the desktop sees it: under X11 its
    properties; under Wayland the shell's own requests to the compositor."""

    def __init__(self, s, shell):
        self.s = s
        self.shell = shell
        if s.wayland:
            s.poll(self._traced, WAIT, "the main window")
        else:
            self.xid = s.wait_for_window().xid

    def _traced(self):
        found = trace(self.shell)
        return found if found.windows else None

    def title(self):
        if self.s.wayland:
            return self._traced().windows[0]["title"]
        return window_title(self.s, self.xid)

    def icons(self):
        return window_icons(self.s, self.xid)

    def dialogs(self):
        """Titles of the windows that stand over this one."""
        if self.s.wayland:
            found = self._traced()
            return found.over(found.windows[0])
        return [title for _, title in dialogs_over(self.s, self.xid)]


class HostCommands(unittest.TestCase):
    def start(self, s, binary=BRIDGE_SHELL):
        env = dict(s.env, WAYLAND_DEBUG="client") if s.wayland else None
        shell = s.start_shell(binary=binary, env=env)
        page = s.wait_for_report(lambda r: r.get("kind") == "page")
        self.assertEqual(page["invoke"], "function")
        win = MainWindow(s, shell)
        plain = None if s.wayland else s.poll(win.icons, 10, "the window's icon")
        return page, win, plain

    def assert_resolved(self, report):
        self.assertEqual(report, {"kind": "step", "id": report["id"], "ok": True, "value": None})

    def test_each_command_changes_what_the_user_sees(self):
        with BridgeSession("bridge_commands", CONTEXT) as s:
            notifications = NotificationServer(s)
            launcher = LauncherEntries(s)
            page, win, plain = self.start(s)
            self.assertEqual(page["href"], f"{PUBLIC_ORIGIN}/dashboard")
            d = s.driver

            # The window title, tidied and with the product name.
            long_title = "Kwartaal" + "a" * 122  # 130 letters
            for title, expected in [
                ("Aangifte 2024", "Aangifte 2024 – Korvexa"),
                ("  Korvexa  ", "Korvexa"),
                ("Btw\taangifte\r Q3", "Btwaangifte Q3 – Korvexa"),
                (long_title, long_title[:119] + "… – Korvexa"),
                ("   ", "Korvexa"),
            ]:
                with self.subTest(title=title):
                    self.assert_resolved(d.invoke(s, "desktop_set_title", {"title": title}))
                    s.poll(lambda: win.title() == expected, 10,
                           f"the title {expected!r}; have {win.title()!r}")

            if s.wayland:
                # No window icon to draw it into: the dock's count carries it.
                for count in (3, 12, 0):
                    self.assert_resolved(d.invoke(s, "desktop_set_badge", {"count": count}))
            else:
                # The badge: the same orange disc over the icon's bottom-right
                # corner for every count, gone again at 0.
                self.assertLess(max(orange_share(icon) for icon in plain), 0.2)
                self.assert_resolved(d.invoke(s, "desktop_set_badge", {"count": 3}))
                badged = s.poll(lambda: (lambda icons: icons if icons != plain else None)(
                    win.icons()), 10, "a badged icon")
                self.assertEqual([(w, h) for w, h, _ in badged], [(w, h) for w, h, _ in plain])
                for icon, original in zip(badged, plain):
                    self.assertGreater(orange_share(icon), 0.45)
                    self.assertTrue(outside_corner_equal(icon, original))
                self.assert_resolved(d.invoke(s, "desktop_set_badge", {"count": 12}))
                # Window operations run in the order they were asked for: once
                # this title shows, the icon for 12 is in place.
                self.assert_resolved(d.invoke(s, "desktop_set_title", {"title": "Twaalf"}))
                s.poll(lambda: win.title() == "Twaalf – Korvexa", 10, "the title")
                self.assertEqual(win.icons(), badged)
                self.assert_resolved(d.invoke(s, "desktop_set_badge", {"count": 0}))
                s.poll(lambda: win.icons() == plain, 10, "the plain icon")
            # Docks that read the launcher entry get the count itself.
            entry = "application://nl.korvexa.desktop.desktop"
            s.poll(lambda: len(launcher.updates()) >= 3, 10, "three launcher-entry updates")
            self.assertEqual(launcher.updates(),
                             [(entry, 3, True), (entry, 12, True), (entry, 0, False)])

            # Notifications: tidied texts, no body when it is blank. (The ids are
            # the server's; the shell's own, from 2, link a click to its path,
            # see test_bridge_page_events.)
            self.assert_resolved(d.invoke(s, "desktop_notify", {
                "title": "Aangifte klaar", "body": "Je btw-aangifte\tstaat klaar.",
                "path": "/dashboard/aangifte"}))
            self.assert_resolved(d.invoke(s, "desktop_notify", {
                "title": "Alleen een titel", "body": "   ", "path": None}))
            shown = notifications.wait_for(2)
            self.assertEqual([(n["summary"], n["body"]) for n in shown],
                             [("Aangifte klaar", "Je btw-aangiftestaat klaar."),
                              ("Alleen een titel", "")])

            # Printing: the print dialog opens over the window, and the shell
            # goes on answering the page while it is open.
            self.assert_resolved(d.invoke(s, "desktop_print"))
            dialogs = s.poll(win.dialogs, 20, "the print dialog")
            self.assertEqual(dialogs, ["Print"])
            self.assert_resolved(d.invoke(s, "desktop_set_title", {"title": "Na afdrukken"}))
            s.poll(lambda: win.title() == "Na afdrukken – Korvexa", 10, "the title")
            self.assertEqual(win.dialogs(), dialogs)

    @skip_under_wayland("the same under both display systems: texts over D-Bus")
    def test_notification_texts_reach_the_user_as_the_page_sent_them(self):
        # A server that renders markup in bodies would show a link and a local
        # file: it gets the body escaped. One that shows text gets it as it is.
        # The title is plain text to both.
        title = '<b>Aangifte</b> & "klaar"'
        body = 'Zie <a href="x">hier</a> <img src="file:///etc/passwd">'
        escaped = ("Zie &lt;a href=&quot;x&quot;&gt;hier&lt;/a&gt; "
                   "&lt;img src=&quot;file:///etc/passwd&quot;&gt;")
        for capabilities, expected in [(("actions", "body", "body-markup"), escaped),
                                       (("actions", "body"), body)]:
            with self.subTest(capabilities=capabilities), \
                    BridgeSession("bridge_notify_" + capabilities[-1], CONTEXT) as s:
                notifications = NotificationServer(s, capabilities)
                self.start(s)
                for path in ("/dashboard/aangifte", None):
                    self.assert_resolved(s.driver.invoke(s, "desktop_notify", {
                        "title": title, "body": body, "path": path}))
                shown = notifications.wait_for(2)
                self.assertEqual([(n["summary"], n["body"]) for n in shown],
                                 [(title, expected)] * 2)
                # Asked once, not for every notification.
                self.assertEqual(notifications.capability_queries(), 1)

    @skip_under_wayland("the same under both display systems: the page's calls are checked "
                        "before anything is shown")
    def test_arguments_that_do_not_fit_are_rejected_before_the_command_runs(self):
        with BridgeSession("bridge_bad_arguments", CONTEXT) as s:
            notifications = NotificationServer(s)
            _, win, plain = self.start(s)
            d = s.driver
            for command, args in [
                ("desktop_set_badge", {"count": -1}),
                ("desktop_set_badge", {"count": 2.5}),
                ("desktop_set_badge", {"count": "3"}),
                ("desktop_set_badge", {"count": True}),
                ("desktop_set_badge", {"count": 4294967296}),
                ("desktop_set_badge", {"count": None}),
                ("desktop_set_badge", {}),
                ("desktop_notify", {}),
                ("desktop_notify", {"body": "Geen titel"}),
                ("desktop_notify", {"title": 5}),
                ("desktop_notify", {"title": "Titel", "body": ["lijst"]}),
                ("desktop_set_title", {}),
                ("desktop_set_title", {"title": {"tekst": "x"}}),
                ("desktop_set_title", None),
                # Commands of the platform's own services are refused, whoever asks.
                ("window_close", None),
                ("open_url", {"url": "https://example.test/"}),
                ("desktop_quit", None),
            ]:
                with self.subTest(command=command, args=args):
                    r = d.invoke(s, command, args)
                    self.assertFalse(r["ok"])
                    self.assertEqual(r["errorType"], "string")
                    self.assertTrue(r["error"])
            # Values that JSON cannot carry never leave the page, and the promise
            # settles at once.
            for value in ["1n", "(() => { const o = {}; o.self = o; return o; })()"]:
                with self.subTest(title=value):
                    r = d.run(s, f"return await window.__KORVEXA_INVOKE__("
                                 f"'desktop_set_title', {{title: {value}}});")
                    self.assertFalse(r["ok"])
                    self.assertEqual(r["errorType"], "string")

            self.assertEqual(win.title(), "Korvexa")
            self.assertEqual(win.icons(), plain)
            self.assertEqual(notifications.shown(), [])
            # Members a command does not know are ignored.
            self.assert_resolved(d.invoke(s, "desktop_notify",
                                          {"title": "Eerste", "onbekend": [1, 2]}))
            self.assertEqual([n["summary"] for n in notifications.wait_for(1)], ["Eerste"])
            self.assert_resolved(d.invoke(s, "desktop_set_title",
                                          {"title": "Extra", "onbekend": True}))
            s.poll(lambda: win.title() == "Extra – Korvexa", 10, "the title")

    @skip_under_wayland("the same under both display systems: the origin is checked before "
                        "anything is shown")
    def test_the_same_page_from_another_origin_is_refused(self):
        # A build that takes the test host for the public host, started on the
        # harness's plain-http server.
        with BridgeSession("bridge_other_origin", CONTEXT, server=False) as s:
            s.server = TestServer(harness.PORT)
            s.driver = PageDriver(s.server)
            s.start_server()
            notifications = NotificationServer(s)
            page, win, plain = self.start(s, BRIDGE_HTTP_SHELL)
            self.assertEqual(page["href"], f"http://127.0.0.1:{harness.PORT}/dashboard")
            for command, args in [
                ("desktop_set_title", {"title": "Aangifte 2024"}),
                ("desktop_set_badge", {"count": 3}),
                ("desktop_notify", {"title": "Aangifte klaar"}),
                ("desktop_print", None),
            ]:
                with self.subTest(command=command):
                    r = s.driver.invoke(s, command, args)
                    self.assertFalse(r["ok"])
                    self.assertEqual(r["errorType"], "string")
                    self.assertIn(command, r["error"])
            # A refused call never reaches the shell: had any of them run, its
            # effect would have been on its way before the page got its answer.
            self.assertEqual(win.title(), "Korvexa")
            self.assertEqual(win.icons(), plain)
            self.assertEqual(notifications.shown(), [])
            self.assertEqual(win.dialogs(), [])

if __name__ == "__main__":
    unittest.main()
