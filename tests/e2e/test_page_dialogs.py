"""JavaScript dialogs, print() and the sign-in question are the application's
alone: a frame of another site (here a host of the same site, which WebKit
treats like its own) opens none of them, not even through a frame of its own
that it made empty, and its password question never shows. The application's
own alert, confirm, prompt and sign-in do show, under a title of ours, and a
run of dialogs can be stopped until the page loads again. The shell's dialogs
stand over its window (under Wayland read from what the shell asks the
compositor for, as no program can read another's windows there)."""

import base64
import signal
import time
import unittest

from harness import WAIT, Response
from https_fixtures import (BRIDGE_SHELL, OTHER_HOST, OTHER_ORIGIN, PUBLIC_HOST, PUBLIC_ORIGIN,
                            BridgeSession, dialogs_over, enter_private_https)
from wayland_trace import trace

CONTEXT = None
DIALOG_TITLE = "Bericht van Korvexa"
PRINT_TITLE = "Print"  # GTK's own, in the session's language (C)
# How long the shell waits for any other announced dialog (kAnnouncementLife).
DIALOG_GRACE_S = 2
SIGN_IN_TITLE = "Inloggen bij Korvexa"

# The other site's frame, without any click: every dialog, over and over, also
# through an empty frame of its own (whose document no page script prepared),
# and a password question in the application's words.
FLOOD = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
const answers = [];
for (let i = 0; i < 20; i++) {
  answers.push(alert("Sessie verlopen"), confirm("Doorgaan?"),
               prompt("Uw sessie is verlopen. Voer uw wachtwoord opnieuw in:", ""));
}
const empty = document.createElement("iframe");
document.body.appendChild(empty);
answers.push(window[0].alert("kind"), window[0].confirm("kind"), window[0].prompt("kind", "x"));
print();
window[0].print();
fetch("/report", {method: "POST", body: JSON.stringify({kind: "frame-dialogs", answers})});
</script></body></html>"""

CREDENTIALS = "Basic " + base64.b64encode(b"anna:geheim").decode()


def setUpModule():
    global CONTEXT
    CONTEXT = enter_private_https()


def sign_in_page(req):
    """Asks every visitor of the other host to sign in; the application's own
    host for the right name and password."""
    host = req["headers"].get("Host")
    if host == PUBLIC_HOST and req["headers"].get("Authorization") == CREDENTIALS:
        return Response(200, b"<script>fetch('/report', {method: 'POST', body:"
                              b" JSON.stringify({kind: 'signed-in'})})</script>",
                        "text/html; charset=utf-8")
    return Response(401, b"inloggen", headers=(("WWW-Authenticate",
                                                'Basic realm="Korvexa: log opnieuw in"'),))


class Windows:
    """The shell's windows as the desktop sees them: X properties under X11;
    under Wayland the shell's own requests to the compositor, where a dialog
    is known by its place in the order the windows were made."""

    def __init__(self, s, shell):
        self.s = s
        self.shell = shell
        if s.wayland:
            s.poll(lambda: trace(shell).windows, WAIT, "the main window")
        else:
            self.xid = s.wait_for_window().xid

    def dialogs(self):
        """(dialog, title) of the windows that stand over the main window."""
        if not self.s.wayland:
            return dialogs_over(self.s, self.xid)
        found = trace(self.shell)
        return [(i, w["title"]) for i, w in enumerate(found.windows)
                if w["parent"] is found.windows[0] and not w["gone"]]

    def titles(self):
        if not self.s.wayland:
            return [w.title for w in self.s.xwindows()]
        return [w["title"] for w in trace(self.shell).windows if not w["gone"]]

    def keys(self, dialog, *keys):
        """Keys to `dialog` (None: the main window). Under Wayland no program
        may give a window the focus: a window the shell shows takes it itself,
        and the keys wait until the compositor has told the shell that this
        window has the keyboard (before that they would reach another)."""
        if self.s.wayland:
            index = dialog or 0
            self.s.remote_input()
            self.s.poll(lambda: (lambda t: t.keyboard is t.windows[index])(trace(self.shell)),
                        WAIT, f"the keyboard on window {index} of the shell's")
            self.s.press(*keys)
        else:
            self.s.run(["xdotool", "windowfocus", "--sync", str(dialog or self.xid), "key",
                        "--clearmodifiers", *keys])


class PageDialogs(unittest.TestCase):
    def start(self, s, frame=None):
        env = dict(s.env, WAYLAND_DEBUG="client") if s.wayland else None
        link = "korvexa://dashboard/start" + (f"?frame={frame}" if frame else "")
        shell = s.start_shell([link], binary=BRIDGE_SHELL, env=env)
        page = s.wait_for_report(lambda r: r.get("kind") == "page")
        return page, Windows(s, shell)

    def wait_for_dialog(self, s, window, title):
        found = s.poll(lambda: [d for d in window.dialogs() if d[1] == title], 20,
                       f"the dialog {title!r}")
        self.assertEqual(len(found), 1, found)
        return found[0][0]

    def answer(self, s, window, dialog, *keys):
        window.keys(dialog, *keys)
        s.poll(lambda: dialog not in [d for d, _ in window.dialogs()], 20,
               "the dialog to close")

    def test_only_the_applications_own_dialogs_show(self):
        with BridgeSession("page_dialogs", CONTEXT) as s:
            s.server.routes["/vreemd"] = lambda req: Response(200, FLOOD.encode(),
                                                               "text/html; charset=utf-8")
            page, window = self.start(s, f"{OTHER_ORIGIN}/vreemd")
            # Every call answered at once, as if dismissed, and nothing shown.
            answers = s.wait_for_report(lambda r: r.get("kind") == "frame-dialogs")["answers"]
            self.assertEqual(answers, [None, False, None] * 21)
            self.assertEqual(window.dialogs(), [])
            self.assertEqual(window.titles(), ["Korvexa"])

            # The application's alert: our title, and it waits for the user. Its
            # prompt right after: typed text comes back, and this second dialog
            # of a run offers to stop them, which the user takes.
            step = s.driver.start("alert('Opgeslagen');"
                                  " return prompt('Naam van de map?', 'Facturen');")
            dialog = self.wait_for_dialog(s, window, DIALOG_TITLE)
            self.answer(s, window, dialog, "Return")
            dialog = self.wait_for_dialog(s, window, DIALOG_TITLE)
            self.answer(s, window, dialog, "ctrl+a", "2", "0", "2", "6", "alt+g", "Return")
            done = s.wait_for_report(lambda r: r.get("kind") == "step" and r.get("id") == step)
            self.assertEqual(done["value"], "2026")

            # Stopped: answered as dismissed, nothing shown, until the page
            # loads again.
            r = s.driver.run(s, "return [alert('x'), confirm('y'), prompt('z')];")
            self.assertEqual(r["value"], [None, False, None])
            self.assertEqual(window.dialogs(), [])
            s.driver.settle()
            s.driver.start("location.reload();")
            s.wait_for_report(lambda r: r.get("kind") == "page" and r is not page)
            s.driver.settle()
            step = s.driver.start("return confirm('Verwijderen?');")
            dialog = self.wait_for_dialog(s, window, DIALOG_TITLE)
            self.answer(s, window, dialog, "Return")
            done = s.wait_for_report(lambda r: r.get("kind") == "step" and r.get("id") == step)
            self.assertTrue(done["value"])
            self.assertEqual(window.titles(), ["Korvexa"])

    def test_a_print_held_back_behind_a_slow_request_still_shows(self):
        # The engine holds a page's print() back while any of the document's
        # requests is under way, and prints when the last one ends.
        with BridgeSession("page_dialogs_held_print", CONTEXT) as s:
            def slow(req):
                time.sleep(2 * DIALOG_GRACE_S)
                return Response(200, b"klaar", "text/plain")
            s.server.routes["/traag"] = slow
            _, window = self.start(s)
            s.driver.run(s, "fetch('/traag'); print(); return true;")
            self.wait_for_dialog(s, window, PRINT_TITLE)

    def test_only_the_application_asks_to_sign_in(self):
        with BridgeSession("page_sign_in", CONTEXT) as s:
            s.server.routes["/inloggen"] = sign_in_page
            page, window = self.start(s, f"{OTHER_ORIGIN}/inloggen")
            s.wait_for_request(lambda r: r["path"] == "/inloggen"
                               and r["headers"].get("Host") == OTHER_HOST)
            # A frame of the application's own origin asks next: only that one shows.
            s.driver.run(s, "const f = document.createElement('iframe');"
                            f" f.src = '{PUBLIC_ORIGIN}/inloggen'; document.body.appendChild(f);"
                            " return true;")
            dialog = self.wait_for_dialog(s, window, SIGN_IN_TITLE)
            self.assertEqual(window.dialogs(), [(dialog, SIGN_IN_TITLE)])
            self.answer(s, window, dialog, "a", "n", "n", "a", "Tab", "g", "e", "h", "e", "i", "m",
                        "Return")
            s.wait_for_report(lambda r: r.get("kind") == "signed-in")
            # The other site never got an answer to its question.
            self.assertFalse([r for r in s.server.requests
                              if r["headers"].get("Host") == OTHER_HOST
                              and "Authorization" in r["headers"]])
            self.assertEqual(window.dialogs(), [])

    def test_an_open_dialog_holds_up_no_way_out(self):
        with BridgeSession("page_dialog_exits", CONTEXT) as s:
            pages = lambda: [r for r in s.server.reports if r.get("kind") == "page"]
            for way in ("ctrl+q", "SIGTERM"):
                before = len(pages())
                env = dict(s.env, WAYLAND_DEBUG="client") if s.wayland else None
                shell = s.start_shell(["korvexa://dashboard/start"], binary=BRIDGE_SHELL,
                                      env=env)
                s.poll(lambda: len(pages()) > before, 60, "the page")
                window = Windows(s, shell)
                s.driver.start("alert('Nog niet bewaard');")
                dialog = self.wait_for_dialog(s, window, DIALOG_TITLE)
                if way == "ctrl+q":
                    # Pressed in the dialog: the window's shortcut still quits.
                    window.keys(dialog, "ctrl+q")
                else:
                    shell.signal(signal.SIGTERM)
                self.assertEqual(shell.wait(30), 0, way)
                if not s.wayland:
                    s.poll(lambda: not s.xwindows(), 20, "the windows to go")
                s.driver.settle()

    def test_the_file_chooser_stands_over_the_window_and_can_be_cancelled(self):
        with BridgeSession("page_file_chooser", CONTEXT) as s:
            page, window = self.start(s)
            r = s.driver.run(s, "const input = document.createElement('input');"
                                " input.type = 'file'; document.body.appendChild(input);"
                                " input.focus(); return document.activeElement === input;")
            self.assertTrue(r["value"], r)
            # The user's own key on the field: a page cannot open it by itself.
            window.keys(None, "space")
            chooser = s.poll(window.dialogs, 20, "the file chooser")
            self.assertEqual(len(chooser), 1, chooser)
            self.answer(s, window, chooser[0][0], "Escape")
            r = s.driver.run(s, "return document.querySelector('input[type=file]').files.length;")
            self.assertEqual(r["value"], 0)
            self.assertEqual(window.titles(), ["Korvexa"])


if __name__ == "__main__":
    unittest.main()
