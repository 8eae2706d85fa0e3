// Shared by every demo page: tells the demo server that the page has loaded, so
// tests and benchmarks can see it without touching the window.
(function () {
  "use strict";

  function report(type) {
    var body = JSON.stringify({ type: type, path: location.pathname + location.search });
    try {
      fetch("/api/events", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: body,
        keepalive: true,
      }).catch(function () {});
    } catch (e) {
      // Reporting is best effort; the page works without it.
    }
  }

  window.addEventListener("load", function () {
    report("loaded");
  });
})();
