// Listens for the desktop shell's commands, as the real application does, and
// shows each one it receives in a small log at the bottom of the page, so the
// shortcuts and the menu can be tried by hand.
(function () {
  "use strict";

  var log = document.createElement("aside");
  log.className = "command-log";
  log.setAttribute("aria-live", "polite");
  log.innerHTML = "<h2>Ontvangen van de desktop-app</h2><ol></ol>";
  var list = log.querySelector("ol");

  function show(text) {
    var item = document.createElement("li");
    item.textContent = new Date().toLocaleTimeString("nl-NL") + "  " + text;
    list.insertBefore(item, list.firstChild);
    while (list.children.length > 8) list.removeChild(list.lastChild);
  }

  window.addEventListener("kx:desktop-command", function (event) {
    show("opdracht " + JSON.stringify(event.detail));
    // The application decides what a command means; reloading is the one
    // the demo carries out itself.
    if (event.detail === "reload") {
      sessionStorage.setItem("kx-demo-reloaded", "1");
      location.reload();
    }
  });
  window.addEventListener("kx:desktop-open", function (event) {
    show("openen " + JSON.stringify(event.detail));
    location.assign(event.detail);
  });
  window.__kxDesktopBridge = true;

  document.addEventListener("DOMContentLoaded", function () {
    document.body.appendChild(log);
    if (sessionStorage.getItem("kx-demo-reloaded")) {
      sessionStorage.removeItem("kx-demo-reloaded");
      show("opnieuw geladen na opdracht \"reload\"");
    }
  });
})();
