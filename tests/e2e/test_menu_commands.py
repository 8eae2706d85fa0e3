"""The menu commands as a user reaches them: keyboard shortcuts typed on a real
keyboard (xdotool under X11, the compositor's remote-desktop keyboard under
Wayland) and the command menu in the page's context menu."""

import json
import os
import unittest
from pathlib import Path
from urllib.parse import quote

import accessible_session
import harness
from desktop_fixtures import UrlRecorder, press, serve_dashboard, start_focused
from harness import Session, skip_under_wayland
from test_splash import offline_card

# A page of the web application that listens for the shell's commands when
# its URL says bridge=1, and reports every load, command, size and keystroke.
COMMAND_PAGE = """<!doctype html>
<html lang="nl"><head><meta charset="utf-8"><title>Opdrachten</title></head>
<body style="margin:0;background:#2e7d32">
<input id="field" autofocus style="width:300px">
<script>
(function () {
  const load = Math.random().toString(36).slice(2);
  const send = (r) => { r.load = load; r.path = location.pathname + location.search;
    fetch("/report", {method: "POST", body: JSON.stringify(r),
                      headers: {"content-type": "application/json"}}); };
  if (new URLSearchParams(location.search).get("bridge") === "1") {
    window.__kxDesktopBridge = true;
  }
  window.addEventListener("kx:desktop-command", (e) => send({kind: "command", detail: e.detail}));
  window.addEventListener("kx:desktop-open", (e) => send({kind: "open", detail: e.detail}));
  window.addEventListener("resize", () => send({kind: "size", innerWidth: innerWidth}));
  const field = document.getElementById("field");
  field.addEventListener("input", () => send({kind: "typed", value: field.value}));
  window.addEventListener("load", () => { field.focus();
    send({kind: "loaded", innerWidth: innerWidth}); });
})();
</script></body></html>
"""

WIDTH = 1360  # the main window's first inner width


def serve_command_page(s):
    serve_dashboard(s, COMMAND_PAGE)


def open_page(s, link):
    serve_command_page(s)
    return start_focused(s, link)


def menu_shown(s):
    """Whether a menu is open: under X11 a second window on the display, under
    Wayland a menu a screen reader sees."""
    if s.wayland:
        return bool(s.a11y("menu-items"))
    return len(s.run(["xdotool", "search", "--onlyvisible", "--class", "."],
                     check=False).stdout.split()) > 1


def count(s, predicate):
    with s.server.cond:
        return sum(1 for r in s.server.reports if predicate(r))


class Zoom(unittest.TestCase):
    def test_zoom_keys_change_what_the_page_measures_on_any_layout(self):
        with Session("zoom_keys") as s:
            _, _, loaded = open_page(s, "korvexa://dashboard/zoom")
            self.assertEqual(loaded["innerWidth"], WIDTH)

            def width_after(*keys):
                before = count(s, lambda r: r.get("kind") == "size")
                press(s, *keys)
                s.poll(lambda: count(s, lambda r: r.get("kind") == "size") > before, 20,
                       f"a new size after {keys}")
                with s.server.cond:
                    return [r for r in s.server.reports if r.get("kind") == "size"][-1]["innerWidth"]

            self.assertEqual(width_after("ctrl+plus"), int(WIDTH / 1.1))
            self.assertEqual(width_after("ctrl+equal"), int(WIDTH / 1.25))
            self.assertEqual(width_after("ctrl+minus"), int(WIDTH / 1.1))
            self.assertEqual(width_after("ctrl+0"), WIDTH)
            self.assertEqual(width_after("ctrl+KP_Subtract"), int(WIDTH / 0.9))
            self.assertEqual(width_after("ctrl+KP_Add"), WIDTH)

            # A German keyboard: plus is a key of its own, without Shift. (The
            # compositor's layout under Wayland is GNOME's settings' to choose.)
            if not s.wayland:
                s.run(["setxkbmap", "de"])
                self.assertEqual(width_after("ctrl+plus"), int(WIDTH / 1.1))
                self.assertEqual(width_after("ctrl+0"), WIDTH)


class HeldKeys(unittest.TestCase):
    def test_a_held_zoom_key_repeats_and_a_held_reload_does_not(self):
        with Session("held_keys") as s:
            open_page(s, "korvexa://dashboard/lijst?bridge=1")
            # Held long enough for the key repeat (the X server's: 660 ms delay,
            # then 25 a second; under Wayland GTK's own, at the compositor's
            # rate) to send four more presses and more.
            s.hold("ctrl+plus", 1.5)
            s.wait_for_report(lambda r: r.get("kind") == "size"
                              and r["innerWidth"] == int(WIDTH / 1.75))

            s.hold("ctrl+r", 1.5)
            press(s, "ctrl+k")
            s.wait_for_report(lambda r: r.get("detail") == "search")
            s.wait_for_report(lambda r: r.get("detail") == "reload")
            self.assertEqual(count(s, lambda r: r.get("detail") == "reload"), 1)


class Typing(unittest.TestCase):
    def test_plain_and_shifted_keys_reach_the_page(self):
        with Session("typing") as s:
            open_page(s, "korvexa://dashboard/typen")
            press(s, "t", "k", "plus", "T")
            report = s.wait_for_report(lambda r: r.get("value") == "tk+T")
            self.assertEqual(report["kind"], "typed")


class Reload(unittest.TestCase):
    def test_with_the_bridge_flag_the_page_gets_the_command_and_does_not_reload(self):
        with Session("reload_bridge") as s:
            _, _, loaded = open_page(s, "korvexa://dashboard/lijst?bridge=1")
            for keys in (["ctrl+r"], ["F5"]):
                before = count(s, lambda r: r.get("detail") == "reload")
                press(s, *keys)
                s.poll(lambda: count(s, lambda r: r.get("detail") == "reload") > before, 20,
                       f"the reload command after {keys}")
            # A later command has arrived, and still no second load.
            press(s, "ctrl+k")
            s.wait_for_report(lambda r: r.get("detail") == "search")
            self.assertEqual(count(s, lambda r: r.get("kind") == "loaded"), 1)
            self.assertEqual(count(s, lambda r: r.get("load") != loaded["load"]), 0)

    def test_without_the_bridge_flag_the_page_reloads(self):
        with Session("reload_plain") as s:
            _, _, loaded = open_page(s, "korvexa://dashboard/lijst")
            press(s, "ctrl+r")
            again = s.wait_for_report(
                lambda r: r.get("kind") == "loaded" and r["load"] != loaded["load"])
            self.assertEqual(again["path"], "/dashboard/lijst")
            # Page commands without the flag do nothing in the page.
            press(s, "ctrl+t", "F5")
            s.wait_for_report(lambda r: r.get("kind") == "loaded" and r["load"] not in (
                loaded["load"], again["load"]))
            self.assertEqual(count(s, lambda r: r.get("kind") == "command"), 0)

    def test_server_down_shows_the_offline_page_which_returns_to_the_same_place(self):
        target = "/dashboard/facturen?jaar=2024"
        with Session("reload_offline") as s:
            _, window, _ = open_page(s, "korvexa://dashboard/facturen?jaar=2024")
            s.stop_server()
            press(s, "F5")
            s.poll(lambda: offline_card(s, window, "offline_after_reload"), 30, "the offline card")
            s.start_server()
            report = s.wait_for_report(lambda r: r.get("kind") == "loaded" and r["path"] == target
                                       and r["load"] is not None, timeout=30)
            self.assertEqual(report["path"], target)


class WindowCommands(unittest.TestCase):
    def test_ctrl_q_closes_the_window_the_normal_way(self):
        with Session("ctrl_q") as s:
            shell, window, _ = open_page(s, "korvexa://dashboard")
            press(s, "ctrl+q")
            self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)
            self.assertEqual(s.shell_leftovers(shell), [])
            entry = s.read_state()["main"]
            self.assertEqual((entry["width"], entry["height"]), (window.width, window.height))

    def test_ctrl_p_opens_the_print_dialog(self):
        with Session("ctrl_p") as s:
            open_page(s, "korvexa://dashboard")
            press(s, "ctrl+p")
            dialog = s.wait_for_window("Print", timeout=30)
            self.assertTrue(dialog.width > 0)

    def test_f1_opens_the_manual(self):
        with Session("f1") as s:
            open_page(s, "korvexa://dashboard?bridge=1")
            press(s, "F1")
            opened = s.wait_for_report(lambda r: r.get("kind") == "open")
            self.assertEqual(opened["detail"], "/dashboard/handleiding")
        # Without the bridge flag the page itself goes there.
        with Session("f1_plain") as s:
            _, _, loaded = open_page(s, "korvexa://dashboard")
            press(s, "F1")
            report = s.wait_for_report(lambda r: r.get("kind") == "loaded"
                                       and r["path"] == "/dashboard/handleiding")
            self.assertNotEqual(report["load"], loaded["load"])


class Menu(unittest.TestCase):
    def test_the_context_menu_carries_the_commands(self):
        with Session("context_menu") as s:
            recorder = UrlRecorder(s)
            _, window, _ = open_page(s, "korvexa://dashboard?bridge=1")
            s.click(window, 600, 400, button=3)
            s.poll(lambda: menu_shown(s), 10, "the context menu")
            if not s.wayland:
                s.screenshot("context_menu")
            # From the bottom: Afsluiten, Over Korvexa, Website van Korvexa (this
            # build does not update itself, so it offers no update check).
            press(s, "Up", "Up", "Up", "Return")
            calls = recorder.wait_for(1)
            self.assertEqual(calls[0], [s.server.origin + "/"])

    def test_the_menu_key_opens_the_same_menu_without_a_mouse(self):
        with Session("menu_key") as s:
            open_page(s, "korvexa://dashboard?bridge=1")
            # Under Wayland the compositor gives a menu the keyboard only for
            # an input event it can tie to it, and not for the release of a
            # modifier: Shift+F10 typed faster than the page answers ends in
            # Shift's release, and mutter shuts the menu at once. The Menu key
            # does not.
            press(s, "Menu" if s.wayland else "shift+F10")
            s.poll(lambda: menu_shown(s), 10, "the context menu")
            # From the bottom: Afsluiten, Over Korvexa, Website van Korvexa,
            # Ondersteuning, Handleiding.
            press(s, "Up", "Up", "Up", "Up", "Up", "Return")
            opened = s.wait_for_report(lambda r: r.get("kind") == "open")
            self.assertEqual(opened["detail"], "/dashboard/handleiding")


A11Y_TOOL = Path(__file__).resolve().parent / "fixtures" / "a11y_tool.py"


class AccessibleSession(accessible_session.AccessibleSession):
    """The about window's texts are read as a screen reader reads them."""

    def boxes(self):
        out = self.run(["/usr/bin/python3", str(A11Y_TOOL), "boxes"], env=self.shell_env).stdout
        return json.loads(out)


@skip_under_wayland("the about window's parent (WM_TRANSIENT_FOR) and the active window are "
                    "read with X tools; dialogs' parents under Wayland are tested on their own")
class About(unittest.TestCase):
    def test_the_menu_item_opens_one_about_window_with_the_version_over_the_main_window(self):
        # A window manager, so that the window brought forward becomes the active one.
        with AccessibleSession("about", window_manager=True) as s:
            serve_command_page(s)
            s.start_shell(["korvexa://dashboard?bridge=1"], env=s.shell_env)
            s.wait_for_report(lambda r: r.get("kind") == "loaded")
            window = s.wait_for_window("Korvexa")
            s.run(["xdotool", "windowfocus", "--sync", str(window.xid)])

            def open_about():
                press(s, "shift+F10")
                s.poll(lambda: menu_shown(s), 10, "the context menu")
                # From the bottom: Afsluiten, Over Korvexa.
                press(s, "Up", "Up", "Return")

            open_about()
            about = s.wait_for_window("Over Korvexa", timeout=30)
            s.screenshot("about")
            transient = s.run(["xprop", "-id", str(about.xid), "WM_TRANSIENT_FOR"]).stdout
            self.assertTrue(transient.strip().endswith(hex(window.xid)), transient)

            def about_texts():
                for box in s.boxes():
                    if os.environ["KX_E2E_VERSION"] in box["text"]:
                        return box["text"]
                return None
            texts = s.poll(about_texts, 30, "the about window's texts")
            self.assertIn("Korvexa", texts)
            # The page was told nothing.
            self.assertEqual(count(s, lambda r: r.get("kind") in ("command", "open")), 0)

            # Asked again while it is open: the same window comes forward, and
            # no second one opens.
            def active():
                return s.run(["xdotool", "getactivewindow"], check=False).stdout.strip()
            s.run(["xdotool", "windowactivate", "--sync", str(window.xid)])
            s.poll(lambda: active() == str(window.xid), 20, "the main window active")
            open_about()
            s.poll(lambda: active() == str(about.xid), 20, "the about window brought forward")
            self.assertEqual([w.xid for w in s.xwindows("Over Korvexa")], [about.xid])


if __name__ == "__main__":
    unittest.main()
