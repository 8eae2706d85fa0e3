// Splash and offline page: waits until the web application's server answers,
// then replaces itself with the application at the target path. Opened with
// "ended=1" it first says that the page stopped, and waits for the user.
(function () {
  "use strict";

  // Used when the page runs outside the shell and finds no configuration object.
  var FALLBACK = { base: "https://app.korvexa.nl", startPath: "/dashboard", version: "" };
  var DEFAULT_PATH = "/dashboard";
  var CHECK_TIMEOUT_MS = 8000;
  var RETRY_DELAY_MS = 10000;

  var TEXT = {
    connecting: "Verbinden…",
    unreachable: "Korvexa is nu niet bereikbaar. We proberen het elke 10 seconden opnieuw.",
    offline: "Je bent offline. We proberen het elke 10 seconden opnieuw.",
  };

  function readConfig() {
    var given = window.__KORVEXA_DESKTOP__;
    if (!given) return FALLBACK;
    return {
      base: typeof given.base === "string" ? given.base : FALLBACK.base,
      startPath: given.startPath,
      version: typeof given.version === "string" ? given.version : "",
    };
  }

  // Deliberately looser than the shell's own path check: it only has to keep the
  // redirect on the application's origin.
  function passesPathRule(value) {
    return (
      typeof value === "string" &&
      value.length > 0 &&
      value.charAt(0) === "/" &&
      value.charAt(1) !== "/" &&
      value.indexOf("\\") === -1
    );
  }

  function targetPath(search, startPath) {
    var candidates = [new URLSearchParams(search).get("to"), startPath];
    for (var i = 0; i < candidates.length; i++) {
      if (passesPathRule(candidates[i])) return candidates[i];
    }
    return DEFAULT_PATH;
  }

  var config = readConfig();
  var target = targetPath(location.search, config.startPath);
  // The shell opens the page so when the page it showed kept stopping: going
  // back there by itself could only stop it again.
  var ended = new URLSearchParams(location.search).get("ended") === "1";

  var loadingCard = document.getElementById("loading");
  var offlineCard = document.getElementById("offline");
  var endedCard = document.getElementById("ended");
  var againButton = document.getElementById("again");
  var retryButton = document.getElementById("retry");
  var statusLine = document.getElementById("status");
  var footer = document.getElementById("foot");

  var checkRunning = false;
  var retryTimer = null;

  // Any response at all means the server is there; the status does not matter,
  // which is why an opaque no-cors response is enough.
  function probe() {
    var controller = new AbortController();
    var abortTimer = setTimeout(function () {
      controller.abort();
    }, CHECK_TIMEOUT_MS);
    return fetch(config.base + "/favicon.ico?desktop=" + Date.now(), {
      mode: "no-cors",
      cache: "no-store",
      signal: controller.signal,
    }).then(
      function () {
        clearTimeout(abortTimer);
        return true;
      },
      function () {
        clearTimeout(abortTimer);
        return false;
      }
    );
  }

  function showOffline() {
    retryButton.disabled = false;
    statusLine.textContent = navigator.onLine ? TEXT.unreachable : TEXT.offline;
    loadingCard.hidden = true;
    endedCard.hidden = true;
    offlineCard.hidden = false;
    retryButton.focus();
    clearTimeout(retryTimer);
    retryTimer = setTimeout(function () {
      retryTimer = null;
      check(false);
    }, RETRY_DELAY_MS);
  }

  function check(manual) {
    if (checkRunning) return;
    checkRunning = true;
    if (manual) {
      retryButton.disabled = true;
      statusLine.textContent = TEXT.connecting;
    }
    probe().then(function (reached) {
      checkRunning = false;
      if (reached) {
        // replace(): going back must not land on the splash page again.
        location.replace(config.base + target);
      } else {
        showOffline();
      }
    });
  }

  if (config.version !== "") footer.textContent = "Korvexa " + config.version;

  retryButton.addEventListener("click", function () {
    check(true);
  });
  window.addEventListener("online", function () {
    if (!ended) check(false);
  });
  againButton.addEventListener("click", function () {
    if (!ended) return;
    ended = false;
    start();
  });

  function start() {
    endedCard.hidden = true;
    offlineCard.hidden = true;
    loadingCard.hidden = false;
    check(false);
  }

  if (ended) {
    loadingCard.hidden = true;
    offlineCard.hidden = true;
    endedCard.hidden = false;
    againButton.focus();
  } else {
    start();
  }
})();
