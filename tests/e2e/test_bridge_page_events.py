"""Commands into the page: a page that sets the bridge flag receives the
shell's requests as kx:desktop-open and kx:desktop-command events whose detail
is the plain text the shell meant, however awkward its characters; a page
without the flag is navigated to the origin and the path instead, or runs the
caller's fallback. The shell's own callers (a korvexa:// link handed over by a
second start, a click on a notification) go through the real page."""

import json
import os
import subprocess
import unittest

from desktop_fixtures import NotificationServer
from harness import skip_under_wayland
from https_fixtures import (BRIDGE_SHELL, PUBLIC_ORIGIN, BridgeSession, enter_private_https)

PAGE_SCRIPT = os.environ.get("KX_E2E_PAGE_SCRIPT", "")
CONTEXT = None

# Quotation mark, apostrophe, the end of a script element, a line separator
# (once not allowed in script strings) and letters beyond ASCII.
AWKWARD = "\"Zoek\" op 'btw' </script><script>kapot()</script>\u2028ë Ø 北 \U0001F4C4"


def setUpModule():
    global CONTEXT
    CONTEXT = enter_private_https()


def page_script(*args):
    return subprocess.run([PAGE_SCRIPT, *args], check=True, capture_output=True).stdout.decode()


def is_event(kind, detail=None):
    return lambda r: (r.get("kind") == "event" and r.get("type") == kind
                      and (detail is None or r.get("detail") == detail))


class FromTheShell(unittest.TestCase):
    def test_a_link_and_a_notification_click_reach_a_listening_page_as_events(self):
        with BridgeSession("bridge_events", CONTEXT, window_manager=True) as s:
            notifications = NotificationServer(s)
            s.start_shell(["korvexa://dashboard/start?bridge=1"], binary=BRIDGE_SHELL)
            page = s.wait_for_report(lambda r: r.get("kind") == "page")
            self.assertEqual(page["href"], f"{PUBLIC_ORIGIN}/dashboard/start?bridge=1")
            win = s.wait_for_window()

            # A second start with a link, while the window is minimised: the
            # window comes back and the page gets the path, trimmed, query kept.
            # (Under Wayland no other program can minimise a window, and the
            # window comes forward only with the desktop's token: see
            # test_wayland_focus.)
            if not s.wayland:
                s.run(["xdotool", "windowminimize", str(win.xid)])
                s.poll(lambda: "_NET_WM_STATE_HIDDEN" in s.window_info(win.xid).states, 10,
                       "the window minimised")
            second = s.start_shell(["korvexa://dashboard/support?tab=2"], binary=BRIDGE_SHELL)
            self.assertEqual(second.wait(20), 0)
            event = s.wait_for_report(is_event("kx:desktop-open"))
            self.assertEqual(event["detail"], "/dashboard/support?tab=2")
            self.assertEqual(event["detailType"], "string")
            self.assertFalse(event["bubbles"])
            self.assertFalse(event["cancelable"])
            if not s.wayland:
                self.assertNotIn("_NET_WM_STATE_HIDDEN", s.window_info(win.xid).states)
            # The page stayed where it was: the event is all that happened.
            here = s.driver.run(s, "return location.href;")
            self.assertEqual(here["value"], page["href"])

            # Clicks on notifications that carried a path: each opens its own
            # path, exactly the text the page gave, whatever its characters; a
            # path that fails the check was dropped, and its click opens nothing.
            paths = ["/dashboard/zoek?q=" + AWKWARD, "/dashboard/facturen?jaar=2024"]
            for title, path in [("Eerste", paths[0]), ("Tweede", paths[1]),
                                ("Zonder pad", "dashboard/facturen")]:
                r = s.driver.invoke(s, "desktop_notify", {"title": title, "path": path})
                self.assertTrue(r["ok"], r)
            ids = {n["summary"]: n["id"] for n in notifications.wait_for(3)}
            for title in ("Zonder pad", "Tweede", "Eerste"):
                notifications.invoke(ids[title])
            for path in paths:
                s.wait_for_report(is_event("kx:desktop-open", path))
            # The click on the notification without a path came first, so an
            # event of its own would have been raised before these. (The page
            # reports each event on a request of its own, which may overtake
            # another, so the order at the server says nothing.)
            opened = [r for r in s.server.reports if r.get("kind") == "event"][1:]
            self.assertEqual(sorted((r["type"], r["detail"], r["detailType"]) for r in opened),
                             sorted(("kx:desktop-open", p, "string") for p in paths))

    def test_without_the_flag_a_link_navigates_to_the_origin_and_path(self):
        with BridgeSession("bridge_no_flag", CONTEXT) as s:
            s.start_shell(["korvexa://dashboard/start"], binary=BRIDGE_SHELL)
            s.wait_for_report(lambda r: r.get("kind") == "page")
            second = s.start_shell(["korvexa://dashboard/support?tab=2"], binary=BRIDGE_SHELL)
            self.assertEqual(second.wait(20), 0)
            page = s.wait_for_report(lambda r: r.get("kind") == "page"
                                     and r["href"] != f"{PUBLIC_ORIGIN}/dashboard/start")
            self.assertEqual(page["href"], f"{PUBLIC_ORIGIN}/dashboard/support?tab=2")
            self.assertFalse([r for r in s.server.reports if r.get("kind") == "event"])


@skip_under_wayland("same under both display systems: scripts in the page alone")
class TheScriptsThemselves(unittest.TestCase):
    """The shell's two scripts, exactly as it builds them, run in the page."""

    def run_script(self, s, script):
        r = s.driver.run(s, "window.__fallbackRan = false; (0, eval)(%s); "
                            "return window.__fallbackRan;" % json.dumps(script))
        self.assertTrue(r["ok"], r)
        return r["value"]

    def test_command_and_open_deliver_the_same_text_or_fall_back(self):
        awkward = AWKWARD + " \\ backslash \\u0041 \t"
        fallback = "window.__fallbackRan = true;"
        with BridgeSession("bridge_scripts", CONTEXT) as s:
            s.start_shell(["korvexa://dashboard/start?bridge=1"], binary=BRIDGE_SHELL)
            s.wait_for_report(lambda r: r.get("kind") == "page")

            for command in ["search", "tab-9", awkward]:
                with self.subTest(command=command):
                    ran = self.run_script(
                        s, page_script("command", PUBLIC_ORIGIN, command, fallback))
                    self.assertFalse(ran)
                    event = s.wait_for_report(is_event("kx:desktop-command", command))
                    self.assertEqual(event["detailType"], "string")
            self.run_script(s, page_script("open", PUBLIC_ORIGIN, "/dashboard/" + AWKWARD))
            s.wait_for_report(is_event("kx:desktop-open", "/dashboard/" + AWKWARD))

            # The page drops its flag: the fallback runs and no event comes; the
            # open navigates to the origin text followed directly by the path.
            s.driver.run(s, "window.__kxDesktopBridge = false;")
            events = len([r for r in s.server.reports if r.get("kind") == "event"])
            self.assertTrue(self.run_script(
                s, page_script("command", PUBLIC_ORIGIN, "search", fallback)))
            s.driver.start("(0, eval)(%s);" % json.dumps(
                page_script("open", PUBLIC_ORIGIN, "/dashboard/geopend?jaar=2024")))
            page = s.wait_for_report(lambda r: r.get("kind") == "page"
                                     and "/geopend" in r["href"])
            self.assertEqual(page["href"], f"{PUBLIC_ORIGIN}/dashboard/geopend?jaar=2024")
            self.assertEqual(len([r for r in s.server.reports if r.get("kind") == "event"]),
                             events)


if __name__ == "__main__":
    unittest.main()
