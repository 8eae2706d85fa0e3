// Every demo page listens to the desktop shell: it sets the bridge flag, and
// shows each kx:desktop-command and kx:desktop-open it receives in a log at the
// bottom of the page. The log lives in sessionStorage, so an open that moves to
// another page keeps what came before.
(function () {
  "use strict";

  var KEY = "kx-desktop-events";
  var MAX = 20;

  function load() {
    try {
      var list = JSON.parse(sessionStorage.getItem(KEY) || "[]");
      return Array.isArray(list) ? list : [];
    } catch (e) {
      return [];
    }
  }

  function save(list) {
    try {
      sessionStorage.setItem(KEY, JSON.stringify(list.slice(-MAX)));
    } catch (e) {
      // Without storage the log shows this page's events only.
    }
  }

  var entries = load();
  var panel = document.createElement("aside");
  panel.className = "desktop-log";
  panel.setAttribute("aria-live", "polite");
  panel.setAttribute("aria-label", "Berichten van de desktop-app");
  var heading = document.createElement("h2");
  heading.textContent = "Van de desktop-app";
  var list = document.createElement("ol");
  list.id = "desktop-events";
  panel.appendChild(heading);
  panel.appendChild(list);

  function render() {
    list.textContent = "";
    if (entries.length === 0) {
      var empty = document.createElement("li");
      empty.className = "muted";
      empty.textContent = "Nog niets ontvangen.";
      list.appendChild(empty);
      return;
    }
    entries.forEach(function (entry) {
      var item = document.createElement("li");
      var name = document.createElement("code");
      name.textContent = entry.type;
      var detail = document.createElement("span");
      detail.className = "detail";
      // The detail is a plain string: shown as text, never as markup.
      detail.textContent = JSON.stringify(entry.detail);
      var time = document.createElement("time");
      time.textContent = entry.time;
      item.appendChild(time);
      item.appendChild(name);
      item.appendChild(detail);
      list.appendChild(item);
    });
  }

  function record(event) {
    entries.push({
      type: event.type,
      detail: event.detail,
      time: new Date().toLocaleTimeString("nl-NL"),
    });
    entries = entries.slice(-MAX);
    save(entries);
    render();
  }

  // Commands the demo answers with a page of its own (the real application
  // shows an overlay, say).
  var COMMAND_PAGES = { shortcuts: "/dashboard/sneltoetsen" };

  window.addEventListener("kx:desktop-command", function (event) {
    record(event);
    if (event.detail === "reload") {
      location.reload();
    } else if (Object.prototype.hasOwnProperty.call(COMMAND_PAGES, event.detail)) {
      location.assign(COMMAND_PAGES[event.detail]);
    }
  });

  window.addEventListener("kx:desktop-open", function (event) {
    record(event);
    // The application shows the place itself; the demo has plain pages for it.
    if (typeof event.detail === "string" && event.detail.charAt(0) === "/") {
      location.assign(event.detail);
    }
  });

  window.__kxDesktopBridge = true;
  render();
  document.body.appendChild(panel);
})();
