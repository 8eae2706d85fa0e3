// The "Bureaublad" page: a button for each command the page may ask of the
// desktop shell, each showing what came back. The shell admits these calls only
// from the service's public site over https; this demo runs on a local address,
// so the expected answer here is a refusal, and the page says why.
(function () {
  "use strict";

  var invoke = window.__KORVEXA_INVOKE__;
  var note = document.getElementById("desktop-note");
  var local = location.protocol !== "https:";
  if (typeof invoke !== "function") {
    note.textContent =
      "Deze pagina draait niet in Korvexa Desktop: er is geen __KORVEXA_INVOKE__.";
  } else if (local) {
    note.textContent =
      "Deze demo draait op " + location.origin + ". Korvexa Desktop voert deze opdrachten " +
      "alleen uit voor pagina's van de eigen https-site van de dienst, dus elke knop " +
      "hieronder krijgt een weigering terug. Dat is de bedoeling.";
  } else {
    note.textContent = "Deze pagina mag de opdrachten hieronder geven.";
  }

  function value(id) {
    return document.getElementById(id).value;
  }

  var calls = {
    desktop_set_title: function () {
      return { title: value("title") };
    },
    desktop_set_badge: function () {
      // Sent as the number typed, so a fraction or a negative number shows
      // the shell's own rejection.
      return { count: Number(value("count")) };
    },
    desktop_print: function () {
      return undefined;
    },
    desktop_notify: function () {
      var body = value("notify-body");
      var path = value("notify-path");
      return { title: value("notify-title"), body: body || null, path: path || null };
    },
  };

  function show(command, ok, text) {
    var out = document.querySelector('output[data-command="' + command + '"]');
    out.className = ok ? "result ok" : "result refused";
    out.textContent = text;
  }

  Array.prototype.forEach.call(document.querySelectorAll("button[data-command]"), function (b) {
    b.disabled = typeof invoke !== "function";
    b.addEventListener("click", function () {
      var command = b.getAttribute("data-command");
      show(command, true, "Bezig…");
      invoke(command, calls[command]()).then(
        function (result) {
          show(command, true, "Gelukt: " + JSON.stringify(result));
        },
        function (error) {
          var text = "Geweigerd: " + String(error);
          if (local && /not allowed/.test(String(error))) {
            text += " (deze pagina is niet de https-site van de dienst)";
          }
          show(command, false, text);
        }
      );
    });
  });
})();
