"""What pages get when they ask the engine for a permission, and how fast the
application's page may call the host's commands.

A frame of another site and one of the application's own site, on the user's
click, ask for their cookies inside the application's page (storage access);
the application's page asks for location, the web notification API and, on a
click, pointer lock. Everything is refused, and the page reads the same in the
Permissions API. A page calling desktop_notify 2000 times in a loop gets a few
notifications on the desktop and an answer of ours for every other call."""

import unittest

from desktop_fixtures import NotificationServer, click
from harness import Response
from https_fixtures import (BRIDGE_SHELL, CROSS_SITE_ORIGIN, OTHER_ORIGIN, BridgeSession,
                            enter_private_https)

CONTEXT = None

# The other site's frame: a click asks for storage access; it reports to its own
# host what it got.
FRAME = """<!doctype html><html><head><meta charset="utf-8"></head>
<body style="margin:0"><button id="b" style="width:100%;height:140px;border:0">vraag</button>
<script>
const report = (r) => fetch("/report", {method: "POST", body: JSON.stringify(r)});
document.getElementById("b").onclick = async () => {
  const before = await document.hasStorageAccess();
  let outcome;
  try { await document.requestStorageAccess(); outcome = "granted"; }
  catch (e) { outcome = "refused"; }
  report({kind: "storage-access", origin: location.origin, before, outcome,
          after: await document.hasStorageAccess()});
};
addEventListener("load", () => requestAnimationFrame(
    () => report({kind: "frame-ready", origin: location.origin})));
</script></body></html>"""

# What the application's page asks for without a click.
ASK_WITHOUT_CLICK = """
const location = await new Promise((done) => navigator.geolocation.getCurrentPosition(
    () => done("granted"), (e) => done(e.code === e.PERMISSION_DENIED ? "refused" : e.message)));
const notification = await Notification.requestPermission();
const states = {};
for (const name of ["geolocation", "notifications"]) {
  try { states[name] = (await navigator.permissions.query({name})).state; }
  catch (e) { states[name] = "no query: " + e; }
}
return {location, notification, states};
"""

# A click anywhere on the application's page asks to lock the pointer.
ARM_POINTER_LOCK = """
window.pointerLockOutcome = new Promise((done) => {
  document.addEventListener("pointerlockchange", () => done(
      document.pointerLockElement ? "locked" : "unlocked"), {once: true});
  document.addEventListener("pointerlockerror", () => done("refused"), {once: true});
});
document.body.style.height = "100vh";
document.body.addEventListener("click", () => document.body.requestPointerLock(), {once: true});
return true;
"""

# 2000 calls at once; the page waits for every promise to settle.
FLOOD = """
const start = performance.now();
const calls = [];
for (let i = 0; i < 2000; i++) {
  calls.push(window.__KORVEXA_INVOKE__("desktop_notify", {title: "Melding " + i}));
}
const outcomes = await Promise.allSettled(calls);
const errors = {};
let shown = 0;
for (const o of outcomes) {
  if (o.status === "fulfilled") shown++;
  else errors[String(o.reason)] = (errors[String(o.reason)] || 0) + 1;
}
return {settled: outcomes.length, shown, errors, seconds: (performance.now() - start) / 1000};
"""

RATE_REFUSAL = "Command desktop_notify refused: called too often, try again in a moment"


def setUpModule():
    global CONTEXT
    CONTEXT = enter_private_https()


class PagePermissions(unittest.TestCase):
    def test_permission_requests_are_refused(self):
        with BridgeSession("page_permissions", CONTEXT) as s:
            s.server.routes["/vreemd"] = lambda req: Response(200, FRAME.encode(),
                                                              "text/html; charset=utf-8")
            s.start_shell([f"korvexa://dashboard/start?frame={CROSS_SITE_ORIGIN}/vreemd"],
                          binary=BRIDGE_SHELL)
            s.wait_for_report(lambda r: r.get("kind") == "page")
            window = s.wait_for_window()
            s.wait_for_report(lambda r: r.get("kind") == "frame-ready")

            # Another site's frame, which the engine asks about, then one of
            # the application's own site, which it would grant by itself.
            for origin in (CROSS_SITE_ORIGIN, OTHER_ORIGIN):
                s.driver.run(s, f"document.querySelector('iframe').src = '{origin}/vreemd';"
                                " return true;")
                s.wait_for_report(lambda r: r.get("kind") == "frame-ready"
                                  and r.get("origin") == origin)
                # The frame sits at the page's top left, inside a 2 px border.
                click(s, window, 60, 40)
                report = s.wait_for_report(lambda r: r.get("kind") == "storage-access"
                                           and r.get("origin") == origin)
                self.assertEqual((report["before"], report["outcome"], report["after"]),
                                 (False, "refused", False), origin)
            # The application's own page keeps the engine's function.
            r = s.driver.run(s, "return String(document.requestStorageAccess);")
            self.assertIn("[native code]", r["value"], r)

            r = s.driver.run(s, ASK_WITHOUT_CLICK)
            self.assertTrue(r["ok"], r)
            self.assertEqual(r["value"], {
                "location": "refused", "notification": "denied",
                "states": {"geolocation": "denied", "notifications": "denied"}})

            # The engine would lock the pointer for any page that asks on a click.
            self.assertTrue(s.driver.run(s, ARM_POINTER_LOCK)["ok"])
            click(s, window, 600, 400)
            r = s.driver.run(s, "return await window.pointerLockOutcome;")
            self.assertEqual(r.get("value"), "refused", r)

    def test_a_notification_flood_is_cut_short_with_our_answer(self):
        with BridgeSession("notify_flood", CONTEXT) as s:
            notifications = NotificationServer(s)
            s.start_shell(binary=BRIDGE_SHELL)
            s.wait_for_report(lambda r: r.get("kind") == "page")
            s.wait_for_window()
            r = s.driver.run(s, FLOOD, timeout=120)
            self.assertTrue(r["ok"], r)
            flood = r["value"]
            self.assertEqual(flood["settled"], 2000)
            # The burst, and about one a second while the calls were answered.
            self.assertGreaterEqual(flood["shown"], 5)
            self.assertLessEqual(flood["shown"], 5 + int(flood["seconds"]) + 1, flood)
            self.assertEqual(flood["errors"], {RATE_REFUSAL: 2000 - flood["shown"]},
                             {k: v for k, v in flood.items() if k != "errors"})
            shown = notifications.wait_for(flood["shown"])
            self.assertEqual(len(shown), flood["shown"])

            # A notification a second later goes through again.
            s.poll(lambda: s.driver.invoke(s, "desktop_notify", {"title": "Daarna"})["ok"], 20,
                   "a notification after the flood")
            self.assertEqual(notifications.wait_for(flood["shown"] + 1)[-1]["summary"], "Daarna")


if __name__ == "__main__":
    unittest.main()
