"""JavaScript dialogs, print() and the sign-in question are the application's
alone: a frame of another site (here a host of the same site, which WebKit
treats like its own) opens none of them, not even through a frame of its own
that it made empty, and its password question never shows. The application's
own alert, confirm, prompt and sign-in do show, under a title of ours, and a
run of dialogs can be stopped until the page loads again."""

import base64
import signal
import unittest

from harness import Response
from https_fixtures import (BRIDGE_SHELL, OTHER_HOST, OTHER_ORIGIN, PUBLIC_HOST, PUBLIC_ORIGIN,
                            BridgeSession, dialogs_over, enter_private_https)

CONTEXT = None
DIALOG_TITLE = "Bericht van Korvexa"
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


class PageDialogs(unittest.TestCase):
    def start(self, s, frame):
        s.start_shell([f"korvexa://dashboard/start?frame={frame}"], binary=BRIDGE_SHELL)
        page = s.wait_for_report(lambda r: r.get("kind") == "page")
        return page, s.wait_for_window()

    def wait_for_dialog(self, s, window, title):
        found = s.poll(lambda: [d for d in dialogs_over(s, window.xid) if d[1] == title], 20,
                       f"the dialog {title!r}")
        self.assertEqual(len(found), 1, found)
        return found[0][0]

    def answer(self, s, window, dialog, *keys):
        s.run(["xdotool", "windowfocus", "--sync", str(dialog), "key", "--clearmodifiers", *keys])
        s.poll(lambda: dialog not in [d for d, _ in dialogs_over(s, window.xid)], 20,
               "the dialog to close")

    def test_only_the_applications_own_dialogs_show(self):
        with BridgeSession("page_dialogs", CONTEXT) as s:
            s.server.routes["/vreemd"] = lambda req: Response(200, FLOOD.encode(),
                                                               "text/html; charset=utf-8")
            page, window = self.start(s, f"{OTHER_ORIGIN}/vreemd")
            # Every call answered at once, as if dismissed, and nothing shown.
            answers = s.wait_for_report(lambda r: r.get("kind") == "frame-dialogs")["answers"]
            self.assertEqual(answers, [None, False, None] * 21)
            self.assertEqual(dialogs_over(s, window.xid), [])
            self.assertEqual([w.title for w in s.xwindows()], ["Korvexa"])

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
            self.assertEqual(dialogs_over(s, window.xid), [])
            s.driver.settle()
            s.driver.start("location.reload();")
            s.wait_for_report(lambda r: r.get("kind") == "page" and r is not page)
            s.driver.settle()
            step = s.driver.start("return confirm('Verwijderen?');")
            dialog = self.wait_for_dialog(s, window, DIALOG_TITLE)
            self.answer(s, window, dialog, "Return")
            done = s.wait_for_report(lambda r: r.get("kind") == "step" and r.get("id") == step)
            self.assertTrue(done["value"])
            self.assertEqual([w.title for w in s.xwindows()], ["Korvexa"])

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
            self.assertEqual([d for d in dialogs_over(s, window.xid)], [(dialog, SIGN_IN_TITLE)])
            s.run(["xdotool", "windowfocus", "--sync", str(dialog), "type", "anna"])
            self.answer(s, window, dialog, "Tab", "g", "e", "h", "e", "i", "m", "Return")
            s.wait_for_report(lambda r: r.get("kind") == "signed-in")
            # The other site never got an answer to its question.
            self.assertFalse([r for r in s.server.requests
                              if r["headers"].get("Host") == OTHER_HOST
                              and "Authorization" in r["headers"]])
            self.assertEqual(dialogs_over(s, window.xid), [])

    def test_an_open_dialog_holds_up_no_way_out(self):
        with BridgeSession("page_dialog_exits", CONTEXT) as s:
            pages = lambda: [r for r in s.server.reports if r.get("kind") == "page"]
            for way in ("ctrl+q", "SIGTERM"):
                before = len(pages())
                shell = s.start_shell(["korvexa://dashboard/start"], binary=BRIDGE_SHELL)
                s.poll(lambda: len(pages()) > before, 60, "the page")
                window = s.wait_for_window()
                s.driver.start("alert('Nog niet bewaard');")
                dialog = self.wait_for_dialog(s, window, DIALOG_TITLE)
                if way == "ctrl+q":
                    # Pressed in the dialog: the window's shortcut still quits.
                    s.run(["xdotool", "windowfocus", "--sync", str(dialog),
                           "key", "--clearmodifiers", "ctrl+q"])
                else:
                    shell.signal(signal.SIGTERM)
                self.assertEqual(shell.wait(30), 0, way)
                s.poll(lambda: not s.xwindows(), 20, "the windows to go")
                s.driver.settle()

if __name__ == "__main__":
    unittest.main()
