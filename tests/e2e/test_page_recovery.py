"""A working day's accidents: a link that failed while the server was down and
is reloaded once it is back, and a page whose web process ends (killed, as a
crash or the kernel's memory killer would) while the shell runs on. Under
Wayland no program may look at the screen: the card for an ended page is read
as a screen reader reads it."""

import os
import signal
import time
import unittest
from pathlib import Path

import harness
from desktop_fixtures import click, press, serve_dashboard, start_focused
from harness import Session, skip_under_wayland
from test_splash import APP_GREEN, BUTTON, button_rows, mark_pixels, window_box

# A page of the application that reports each load, with a link to the next
# page (/dashboard/<n> leads to /dashboard/<n + 1>) over its top left corner
# and a button below it that opens a pop-up. With "push=<path>" in its query it
# moves to that path at once, without a load.
PAGE = """<!doctype html>
<html lang="nl"><head><meta charset="utf-8"><title>Herstel</title>
<style>
 body { margin: 0; background: #2e7d32; font: 16px sans-serif; }
 a, button { display: block; box-sizing: border-box; width: 600px; height: 200px; margin: 0;
             border: 0; padding: 0; background: none; color: #fff; font: inherit; }
</style></head><body>
<a id="next">volgende</a>
<button id="popup">pop-up</button>
<script>
(function () {
  const load = Math.random().toString(36).slice(2);
  const send = (r) => { r.load = load; r.path = location.pathname + location.search;
    fetch("/report", {method: "POST", body: JSON.stringify(r),
                      headers: {"content-type": "application/json"}}); };
  // As a single-page application moves on: a new address without a load.
  const push = new URLSearchParams(location.search).get("push");
  if (push) history.pushState(null, "", push);
  const n = Number(location.pathname.split("/").pop()) || 0;
  document.getElementById("next").href = "/dashboard/" + (n + 1);
  document.getElementById("popup").addEventListener("click", () => {
    const page = "<title>Voorbeeld</title><body style='background:#1565c0'>voorbeeld";
    window.open(URL.createObjectURL(new Blob([page], {type: "text/html"})));
  });
  window.addEventListener("load", () => send({kind: "loaded"}));
})();
</script></body></html>
"""

ENDED_TITLE = "De pagina is gestopt"
RETRY = "Opnieuw proberen"
LINK = (300, 100)  # where a click on the page follows its link
POPUP_BUTTON = (300, 300)


def serve_page(s):
    serve_dashboard(s, PAGE)


def open_page(s, link):
    serve_page(s)
    return start_focused(s, link)


def reports(s, predicate):
    with s.server.cond:
        return [r for r in s.server.reports if predicate(r)]


def requests_since(s, at, predicate=lambda r: True):
    with s.server.cond:
        return [r for r in s.server.requests if r["at"] >= at and predicate(r)]


def app_green(s, window, name):
    shot = s.screenshot(name)
    return shot.count(lambda r, g, b: harness.near((r, g, b), APP_GREEN), window_box(window))


def error_page_shown(s, window, name):
    """The card for a failed load: the application's page is gone from the window."""
    return app_green(s, window, name) < 0.01 * window.width * window.height


def card_button(s, window, name):
    """Centre of a card's button when a card with a button and without the
    loading card's mark is on screen, else None. Under Wayland: the button's
    name, when the card for an ended page is shown."""
    if s.wayland:
        page = s.a11y("page")
        return RETRY if ENDED_TITLE in page["headings"] and RETRY in page["buttons"] else None
    shot = s.screenshot(name)
    if button_rows(shot, window) < 10 or mark_pixels(shot, window) >= 50:
        return None
    rows = [y for y in range(window.y, window.y + window.height)
            if shot.longest_run(lambda r, g, b: harness.near((r, g, b), BUTTON), y) >= 100]
    y = rows[len(rows) // 2]
    xs = [x for x in range(window.x, window.x + window.width)
          if harness.near(shot.pixel(x, y), BUTTON)]
    return ((xs[0] + xs[-1]) // 2 - window.x, y - window.y)


# --- The shell's helper processes ----------------------------------------------------


def _stat(pid):
    """(program name, state, parent, start time) of a process, or None once it is gone."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text.rsplit(")", 1)[1].split()
    return name, fields[0], int(fields[1]), int(fields[19])


def helpers(shell, name):
    """Live children of the shell whose program name starts with `name`, newest last."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = _stat(int(entry))
            if stat and stat[2] == shell.pid and stat[0].startswith(name) and stat[1] != "Z":
                found.append((stat[3], int(entry)))
    return [pid for _, pid in sorted(found)]


def main_view_process(s, shell):
    """The web process that serves the main window: the shell's one web process
    (its pop-ups share it). More than one would leave the test guessing."""
    found = s.poll(lambda: helpers(shell, "WebKitWebProces"), harness.WAIT,
                   "the main view's web process")
    if len(found) != 1:
        raise AssertionError(f"expected the shell to have one web process, it has {found}")
    return found[0]


def kill(pid):
    os.kill(pid, signal.SIGKILL)


def press_card_button(s, window, button):
    if s.wayland:
        s.a11y("page-press", button)
    else:
        click(s, window, *button)


@skip_under_wayland("same under both display systems: the keys and the error page are "
                    "the splash page's and the shortcuts' own")
class ReloadAfterAFailedLink(unittest.TestCase):
    def test_with_the_server_back_the_reload_keys_load_the_address_that_failed(self):
        with Session("reload_error_page") as s:
            shell, window, _ = open_page(s, "korvexa://dashboard/0")
            for n, keys in ((1, ["ctrl+r"]), (2, ["F5"])):
                target = f"/dashboard/{n}"
                s.stop_server()
                click(s, window, *LINK)
                s.poll(lambda: error_page_shown(s, window, f"error_page_{n}"), 30,
                       f"the error page for {target}", 0.5)
                s.start_server()
                back = time.monotonic()
                press(s, *keys)
                loaded = s.wait_for_report(lambda r: r.get("kind") == "loaded"
                                           and r["path"] == target, timeout=30)
                self.assertEqual(loaded["path"], target)
                asked = requests_since(s, back, lambda r: r["path"] == target)
                self.assertEqual([r["method"] for r in asked], ["GET"], keys)
                s.poll(lambda: app_green(s, window, f"reloaded_{n}") > 0.9 * window.width
                       * window.height, 30, "the page on screen", 0.5)
            self.assertTrue(shell.running())

    def test_with_the_server_still_down_the_offline_page_returns_to_the_failed_address(self):
        with Session("reload_error_page_offline") as s:
            _, window, _ = open_page(s, "korvexa://dashboard/0")
            s.stop_server()
            click(s, window, *LINK)
            s.poll(lambda: error_page_shown(s, window, "error_page"), 30, "the error page", 0.5)
            press(s, "F5")
            s.poll(lambda: card_button(s, window, "offline"), 30, "the offline card", 0.5)
            s.start_server()
            s.wait_for_report(lambda r: r.get("kind") == "loaded" and r["path"] == "/dashboard/1",
                              timeout=30)


class PageRecovery(unittest.TestCase):
    def test_a_killed_page_comes_back_three_times_then_the_ended_page_stays(self):
        place = "/dashboard/7?jaar=2024"
        with Session("page_recovery") as s:
            # The page the window shows is where the application has moved to.
            shell, window, loaded = open_page(
                s, "korvexa://dashboard/lijst?push=%2Fdashboard%2F7%3Fjaar%3D2024")
            self.assertEqual(loaded["path"], place)
            first_kill = time.monotonic()
            for i in range(3):
                before = {r["load"] for r in reports(s, lambda r: r.get("kind") == "loaded")}
                kill(main_view_process(s, shell))
                killed = time.monotonic()
                again = s.wait_for_report(lambda r: r.get("kind") == "loaded"
                                          and r["load"] not in before, timeout=30)
                self.assertEqual(again["path"], place, i)
                print(f"recovery {i + 1}: page back after {time.monotonic() - killed:.1f} s")

            # The fourth within five minutes: the built-in page, and no more loads.
            kill(main_view_process(s, shell))
            ended_at = time.monotonic()
            # All four fell within the five minutes the rule counts.
            self.assertLess(ended_at - first_kill, 300)
            button = s.poll(lambda: card_button(s, window, "ended"), 30, "the ended page", 0.5)
            # Longer than the offline card's retry, which would leave by itself.
            time.sleep(12)
            self.assertEqual(requests_since(s, ended_at), [])
            self.assertIsNotNone(card_button(s, window, "ended_still"))
            self.assertTrue(shell.running())

            # Its button tries again: the page is back at its place.
            before = {r["load"] for r in reports(s, lambda r: r.get("kind") == "loaded")}
            press_card_button(s, window, button)
            again = s.wait_for_report(lambda r: r.get("kind") == "loaded"
                                      and r["load"] not in before, timeout=30)
            self.assertEqual(again["path"], place)

    def test_a_pop_up_whose_process_ended_is_closed_and_the_main_window_recovers(self):
        with Session("page_recovery_popup") as s:
            shell, window, _ = open_page(s, "korvexa://dashboard/3")
            main = main_view_process(s, shell)
            click(s, window, *POPUP_BUTTON)
            s.wait_for_window("Voorbeeld")
            # The pop-up is a view related to the main one: one process serves both.
            self.assertEqual(main_view_process(s, shell), main)
            before = {r["load"] for r in reports(s, lambda r: r.get("kind") == "loaded")}
            kill(main)
            s.poll(lambda: not s.xwindows("Voorbeeld"), 30, "the pop-up to close")
            again = s.wait_for_report(lambda r: r.get("kind") == "loaded"
                                      and r["load"] not in before, timeout=30)
            self.assertEqual(again["path"], "/dashboard/3")
            self.assertEqual([w.title for w in s.xwindows()], ["Korvexa"])
            self.assertTrue(shell.running())

    @skip_under_wayland("same under both display systems: nothing of it is drawn")
    def test_after_the_network_process_was_killed_the_next_navigation_works(self):
        with Session("network_process") as s:
            shell, window, _ = open_page(s, "korvexa://dashboard/0")
            network = s.poll(lambda: helpers(shell, "WebKitNetworkP"), harness.WAIT,
                             "the network process")
            for pid in network:
                kill(pid)
            s.poll(lambda: not set(network) & set(helpers(shell, "WebKitNetworkP")), 30,
                   "the network process to end")
            click(s, window, *LINK)
            s.wait_for_report(lambda r: r.get("kind") == "loaded" and r["path"] == "/dashboard/1",
                              timeout=30)
            self.assertTrue(shell.running())


if __name__ == "__main__":
    unittest.main()
