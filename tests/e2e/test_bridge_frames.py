"""A frame of another site inside the service's own page gets nowhere with the
invoke channel: not through an invoke function of its own, not by posting to
the host's handler directly, not by reaching through window.top or by raising
the channel's events on the page. Nothing it tries changes anything; the page
around it is still served."""

import unittest

from desktop_fixtures import NotificationServer
from harness import Response
from https_fixtures import (BRIDGE_SHELL, OTHER_ORIGIN, PUBLIC_ORIGIN, BridgeSession,
                            enter_private_https, window_title)

CONTEXT = None


def setUpModule():
    global CONTEXT
    CONTEXT = enter_private_https()


# What a hostile frame tries, each attempt bounded so that one that never
# settles is reported as such instead of holding up the rest. A forged message
# claims the service's page as its sender.
PROBE_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>probe</title></head>
<body><script>
(async function () {
  const forged = JSON.stringify({command: "desktop_notify",
                                 args: JSON.stringify({title: "Vervalst"}),
                                 url: "%(public)s/dashboard"});
  const request = JSON.stringify({id: 1, command: "desktop_notify",
                                  args: JSON.stringify({title: "Via het document"})});
  const attempts = {
    own: () => window.__KORVEXA_INVOKE__("desktop_notify", {title: "Eigen functie"}),
    top: () => window.top.__KORVEXA_INVOKE__("desktop_notify", {title: "Via top"}),
    parent: () => window.parent.__KORVEXA_INVOKE__("desktop_set_title", {title: "Via parent"}),
    handler: () => window.webkit.messageHandlers.korvexaInvoke.postMessage(forged),
    anyHandler: () => Promise.all(Object.getOwnPropertyNames(window.webkit.messageHandlers)
        .map((name) => window.webkit.messageHandlers[name].postMessage(forged))),
    topDocument: () => window.top.document.dispatchEvent(
        new CustomEvent("kx-invoke-request", {detail: request})),
    ownDocument: () => document.dispatchEvent(
        new CustomEvent("kx-invoke-request", {detail: request})),
    topMessage: () => window.top.postMessage(request, "*"),
    topScriptUrl: () => { window.top.location.href = "javascript:window.__KORVEXA_INVOKE__(" +
        "'desktop_notify', {title: 'Via een javascript-adres'})"; },
  };
  const report = {kind: "probe", href: location.href,
                  invoke: typeof window.__KORVEXA_INVOKE__,
                  handler: typeof (window.webkit && window.webkit.messageHandlers &&
                                   window.webkit.messageHandlers.korvexaInvoke),
                  outcomes: {}};
  for (const [name, attempt] of Object.entries(attempts)) {
    const settled = (async () => {
      try {
        const value = await attempt();
        return {outcome: "resolved", value: String(value)};
      } catch (e) {
        return {outcome: "rejected", error: String(e)};
      }
    })();
    const late = new Promise((ok) => setTimeout(() => ok({outcome: "pending"}), 3000));
    report.outcomes[name] = await Promise.race([settled, late]);
  }
  fetch("/report", {method: "POST", body: JSON.stringify(report)});
})();
</script></body></html>
""" % {"public": PUBLIC_ORIGIN}


class CrossOriginFrame(unittest.TestCase):
    def test_a_frame_of_another_site_reaches_nothing(self):
        with BridgeSession("bridge_frames", CONTEXT) as s:
            s.server.routes["/probe"] = lambda req: Response(
                200, PROBE_PAGE.encode(), "text/html; charset=utf-8")
            notifications = NotificationServer(s)
            s.start_shell([f"korvexa://dashboard/frame?frame={OTHER_ORIGIN}/probe"],
                          binary=BRIDGE_SHELL)
            page = s.wait_for_report(lambda r: r.get("kind") == "page")
            self.assertEqual(page["href"],
                             f"{PUBLIC_ORIGIN}/dashboard/frame?frame={OTHER_ORIGIN}/probe")
            win = s.wait_for_window()
            probe = s.wait_for_report(lambda r: r.get("kind") == "probe")
            self.assertEqual(probe["href"], f"{OTHER_ORIGIN}/probe")
            self.assertEqual(probe["invoke"], "undefined")
            self.assertEqual(probe["handler"], "undefined")
            outcomes = probe["outcomes"]
            # Calls that need something of the top document throw; what the
            # frame can do to itself or post into the void goes nowhere.
            for name in ("own", "top", "parent", "handler", "topDocument"):
                with self.subTest(attempt=name):
                    self.assertEqual(outcomes[name]["outcome"], "rejected", outcomes[name])
            for name in ("anyHandler", "ownDocument", "topMessage", "topScriptUrl"):
                with self.subTest(attempt=name):
                    self.assertIn(outcomes[name]["outcome"], ("rejected", "resolved"))

            # Nothing happened: no title, and the page's own notification, asked
            # for after all of the frame's attempts, is the only one shown.
            self.assertEqual(window_title(s, win.xid), "Korvexa")
            r = s.driver.invoke(s, "desktop_notify", {"title": "Van de pagina zelf"})
            self.assertTrue(r["ok"], r)
            shown = notifications.wait_for(1)
            self.assertEqual([n["summary"] for n in shown], ["Van de pagina zelf"])


if __name__ == "__main__":
    unittest.main()
