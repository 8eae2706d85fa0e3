"""A page that fails to load while the shell runs: the window shows a Dutch
card instead of the web view's English text. A link that failed for want of
the server loads by itself once the server is back; a form is never sent
again by itself; an untrusted certificate gets no way past."""

import json
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from accessible_session import AccessibleSession
from desktop_fixtures import press, serve_dashboard
from harness import Response
from https_fixtures import (BRIDGE_SHELL, PUBLIC_HOST, PUBLIC_ORIGIN, BridgeSession,
                            enter_private_https)

A11Y_TOOL = Path(__file__).resolve().parent / "fixtures" / "a11y_tool.py"
CONTEXT = None

# A page of the application that reports each load and, with "go" in its
# query, goes on as soon as it can no longer reach its server (a check of its
# own fails): to the next page by its link (go=link) or by sending its form
# (go=form); any other "go" stays. So the navigation starts with the server gone, whatever the
# machine's pace.
PAGE = """<!doctype html>
<html lang="nl"><head><meta charset="utf-8"><title>Boekingen</title></head>
<body style="margin:0;background:#2e7d32">
<a id="next" href="/dashboard/next">volgende</a>
<form id="form" method="post" action="/dashboard/boeking"><input name="bedrag" value="125"></form>
<script>
(function () {
  const go = new URLSearchParams(location.search).get("go");
  window.addEventListener("load", () => {
    fetch("/report", {method: "POST", headers: {"content-type": "application/json"},
                      body: JSON.stringify({kind: "loaded", path: location.pathname + location.search})});
    if (go !== "link" && go !== "form") return;
    const poll = () => fetch("/alive?" + Date.now(), {cache: "no-store"}).then(
      () => setTimeout(poll, 200),
      () => go === "form" ? document.getElementById("form").submit()
                          : document.getElementById("next").click());
    poll();
  });
})();
</script></body></html>
"""


def setUpModule():
    global CONTEXT
    CONTEXT = enter_private_https()


def serve(s):
    serve_dashboard(s, PAGE)
    s.server.routes["/alive"] = lambda req: Response(204)


def page(s):
    out = s.run(["/usr/bin/python3", str(A11Y_TOOL), "page"], env=s.shell_env).stdout
    return json.loads(out)


def card(s, heading):
    """What the window's page says once it shows a card with `heading`."""
    return s.poll(lambda: (lambda p: p if heading in p["headings"] else None)(page(s)), 60,
                  f"the card \"{heading}\"", 0.5)


def press_on_page(s, name):
    s.run(["/usr/bin/python3", str(A11Y_TOOL), "page-press", name], env=s.shell_env)


def requests_for(s, path, method=None):
    with s.server.cond:
        return [r for r in s.server.requests if r["path"].split("?")[0] == path
                and (method is None or r["method"] == method)]


def start(s, go, binary=None):
    serve(s)
    s.start_shell([f"korvexa://dashboard/start?go={go}"], binary=binary, env=s.shell_env)
    s.wait_for_report(lambda r: r.get("kind") == "loaded"
                      and r.get("path") == f"/dashboard/start?go={go}")


class LostConnection(unittest.TestCase):
    def test_a_link_that_failed_loads_by_itself_once_the_server_is_back(self):
        with AccessibleSession("load_failure_link") as s:
            start(s, "link")
            s.stop_server()
            shown = card(s, "Geen verbinding met Korvexa")
            self.assertIn(f"{s.server.origin}/dashboard/next", shown["texts"])
            self.assertIn("Opnieuw proberen", shown["buttons"])
            s.screenshot("connection_card")
            self.assertEqual(requests_for(s, "/dashboard/next"), [])

            back = time.monotonic()
            s.start_server()
            s.wait_for_report(lambda r: r.get("kind") == "loaded"
                              and r.get("path") == "/dashboard/next")
            asked = requests_for(s, "/dashboard/next")
            self.assertEqual([r["method"] for r in asked], ["GET"])
            # The card's own check found the server first.
            checks = [r for r in requests_for(s, "/favicon.ico") if back <= r["at"] <= asked[0]["at"]]
            self.assertTrue(checks)

    def test_a_form_sent_to_a_gone_server_is_not_sent_again_and_the_card_leads_back(self):
        with AccessibleSession("load_failure_form") as s:
            start(s, "form")
            s.stop_server()
            shown = card(s, "Formulier niet verstuurd")
            self.assertTrue(any("niet verstuurd" in t for t in shown["texts"]), shown)
            self.assertIn("Terug", shown["buttons"])
            self.assertNotIn("Opnieuw proberen", shown["buttons"])

            s.start_server()
            # More than one retry period of the connection card: a card that
            # repeated anything by itself would have done so by now.
            time.sleep(15)
            self.assertEqual(requests_for(s, "/dashboard/boeking"), [])
            self.assertIn("Formulier niet verstuurd", page(s)["headings"])

            press_on_page(s, "Terug")
            s.wait_for_report(lambda r: r.get("kind") == "loaded"
                              and r.get("path") == "/dashboard/start?go=form"
                              and requests_for(s, "/dashboard/start", "GET"))
            self.assertEqual(requests_for(s, "/dashboard/boeking"), [])


class TlsSession(BridgeSession, AccessibleSession):
    """The https test host, read through the accessibility bus."""


def untrusted_context(work):
    """A certificate for the test host that no authority the shell trusts signed."""
    import ssl
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                    "-subj", f"/CN={PUBLIC_HOST}", "-addext", f"subjectAltName=DNS:{PUBLIC_HOST}",
                    "-keyout", "bad.key", "-out", "bad.crt"],
                   cwd=work, check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(Path(work) / "bad.crt", Path(work) / "bad.key")
    return context


class UntrustedCertificate(unittest.TestCase):
    def test_a_certificate_error_gets_a_dutch_card_with_no_way_past(self):
        with TlsSession("load_failure_tls", CONTEXT) as s, tempfile.TemporaryDirectory() as work:
            start(s, "none", binary=BRIDGE_SHELL)
            window = s.wait_for_window("Korvexa")
            s.run(["xdotool", "windowfocus", "--sync", str(window.xid)])
            # The server comes back with a certificate nobody the shell trusts
            # vouches for; the reload finds it listening and loads the page again.
            s.stop_server()
            s.server.context = untrusted_context(work)
            s.start_server()
            press(s, "F5")
            shown = card(s, "Geen veilige verbinding met Korvexa")
            self.assertNotIn("Opnieuw proberen", shown["buttons"])
            self.assertIn("Terug", shown["buttons"])
            self.assertIn(f"{PUBLIC_ORIGIN}/dashboard/start?go=none", shown["texts"])
            s.screenshot("certificate_card")


if __name__ == "__main__":
    unittest.main()
