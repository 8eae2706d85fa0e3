"""A page in full screen (a chart, a document preview) when the user quits: the
shell leaves full screen, writes the window's state as it was before, ends with
status 0, and the next start opens a normal window. Page full screen is the
page's, never the window's remembered state."""

import signal
import unittest

from desktop_fixtures import click, press, serve_dashboard, start_focused
from harness import Session

PAGE = """<!doctype html>
<html lang="nl"><head><meta charset="utf-8"><title>Grafiek</title></head>
<body style="margin:0">
<button id="groot" style="position:fixed;left:0;top:0;width:100%;height:100%">Groot</button>
<script>
const send = (r) => fetch("/report", {method: "POST", body: JSON.stringify(r),
                                      headers: {"content-type": "application/json"}});
document.getElementById("groot").addEventListener("click", () => {
  document.documentElement.requestFullscreen().catch(
      (e) => send({kind: "fullscreen-refused", message: String(e)}));
});
document.addEventListener("fullscreenchange",
                          () => send({kind: "fullscreen", on: !!document.fullscreenElement}));
window.addEventListener("load", () => send({kind: "loaded"}));
</script></body></html>
"""

# The same page, but once in full screen its scripts stay busy for a minute,
# so it cannot leave full screen when asked.
BUSY_PAGE = PAGE.replace(
    '() => send({kind: "fullscreen", on: !!document.fullscreenElement}));',
    '() => send({kind: "fullscreen", on: !!document.fullscreenElement}).then(() => {\n'
    '  if (!document.fullscreenElement) return;\n'
    '  const end = Date.now() + 60000;\n'
    '  while (Date.now() < end) {}\n'
    '}));')
assert BUSY_PAGE != PAGE


def quit_by_keys(s, shell, window):
    press(s, "ctrl+q")


def quit_by_close_button(s, shell, window):
    s.close_window(window)


def quit_by_signal(s, shell, window):
    shell.signal(signal.SIGTERM)


class PageFullScreen(unittest.TestCase):
    def test_quitting_in_page_full_screen_remembers_the_window_as_it_was(self):
        for how, page in ((quit_by_keys, PAGE), (quit_by_close_button, PAGE),
                          (quit_by_signal, PAGE),
                          # Not waited for long: the window goes, still in full screen.
                          (quit_by_keys, BUSY_PAGE), (quit_by_signal, BUSY_PAGE)):
            name = how.__name__ + ("_busy" if page is BUSY_PAGE else "")
            with self.subTest(how=name), \
                    Session("page_full_screen_" + name, window_manager=True) as s:
                serve_dashboard(s, page)
                shell, window, _ = start_focused(s, "korvexa://dashboard/grafiek")
                normal = (window.width, window.height)
                click(s, window, 200, 200)
                s.wait_for_report(lambda r: r.get("kind") == "fullscreen" and r["on"])
                full = s.wait_for_window("Korvexa", predicate=lambda w: w.fullscreen)
                self.assertGreater(full.width, normal[0])

                how(s, shell, full)
                self.assertEqual(shell.wait(timeout=30), 0, shell.stderr)
                entry = s.read_state()["main"]
                self.assertFalse(entry["fullscreen"])
                self.assertEqual((entry["width"], entry["height"]), normal)

                loads = sum(r.get("kind") == "loaded" for r in s.server.reports)
                again = s.start_shell()
                s.poll(lambda: sum(r.get("kind") == "loaded" for r in s.server.reports) > loads,
                       60, "the page of the next start")
                reopened = s.wait_for_window("Korvexa")
                self.assertFalse(reopened.fullscreen)
                self.assertEqual((reopened.width, reopened.height), normal)
                again.signal(signal.SIGTERM)
                self.assertEqual(again.wait(timeout=30), 0, again.stderr)


if __name__ == "__main__":
    unittest.main()
