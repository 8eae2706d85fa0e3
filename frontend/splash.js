// Splash and offline page: waits until the web application's server answers,
// then replaces itself with the application at the target path. Opened with
// "ended=1" it first says that the page stopped, and waits for the user.
// Opened with "failed" it stands in for a page that failed to load: after a
// lost connection it goes back there by itself once the server answers; after
// any other failure it only offers what is safe (never a way past an
// untrusted certificate, never a form sent again unasked).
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

  // The cards for a failed load other than a lost connection.
  var FAILED = {
    form: {
      title: "Formulier niet verstuurd",
      lead:
        "Er was geen verbinding met Korvexa, dus wat je invulde is niet verstuurd. " +
        "Ga terug en verstuur het opnieuw zodra de verbinding terug is.",
    },
    certificate: {
      title: "Geen veilige verbinding met Korvexa",
      lead:
        "Korvexa kon niet vaststellen dat deze verbinding te vertrouwen is en heeft de " +
        "pagina daarom niet geopend. Probeer het later opnieuw of neem contact op met " +
        "je beheerder.",
    },
    other: {
      title: "Deze pagina kon niet worden geladen",
      lead: "Er ging iets mis bij het openen van deze pagina. Probeer het opnieuw of ga terug.",
    },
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
  var params = new URLSearchParams(location.search);
  var target = targetPath(location.search, config.startPath);
  // Whether the shell gave a place to return to; without one a failed load has
  // nowhere to go back to.
  var hasPlace = passesPathRule(params.get("to"));
  // The shell opens the page so when the page it showed kept stopping: going
  // back there by itself could only stop it again.
  var ended = params.get("ended") === "1";
  // Which failed load the page stands in for, if any; only a lost connection
  // with a place to return to waits for the server.
  var failed = ended ? null : params.get("failed");
  if (failed === "connection" && !hasPlace) failed = "other";
  var waits = !ended && (failed === null || failed === "connection");

  var loadingCard = document.getElementById("loading");
  var offlineCard = document.getElementById("offline");
  var endedCard = document.getElementById("ended");
  var againButton = document.getElementById("again");
  var retryButton = document.getElementById("retry");
  var statusLine = document.getElementById("status");
  var footer = document.getElementById("foot");
  var addressLine = document.getElementById("address");
  var failedCard = document.getElementById("failed");
  var failedRetryButton = document.getElementById("failed-retry");
  var backButton = document.getElementById("back");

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
    if (checkRunning || !waits) return;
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
    check(false);
  });
  againButton.addEventListener("click", function () {
    if (!ended) return;
    ended = false;
    waits = true;
    start();
  });
  failedRetryButton.addEventListener("click", function () {
    if (hasPlace) location.replace(config.base + target);
  });
  backButton.addEventListener("click", function () {
    history.back();
  });

  // The address the page stands in for, as the user would read it.
  function showAddress(line) {
    if (!hasPlace) return;
    line.textContent = config.base + target;
    line.hidden = false;
  }

  function showFailed(kind) {
    var card = FAILED[kind] || FAILED.other;
    document.getElementById("failed-title").textContent = card.title;
    document.getElementById("failed-lead").textContent = card.lead;
    showAddress(document.getElementById("failed-address"));
    // A retry loads the same address again: never past a certificate, never
    // a form (it has no place).
    failedRetryButton.hidden = !(hasPlace && kind !== "certificate" && kind !== "form");
    backButton.hidden = history.length < 2;
    loadingCard.hidden = true;
    offlineCard.hidden = true;
    endedCard.hidden = true;
    failedCard.hidden = false;
    if (!failedRetryButton.hidden) failedRetryButton.focus();
    else if (!backButton.hidden) backButton.focus();
  }

  function start() {
    endedCard.hidden = true;
    offlineCard.hidden = true;
    loadingCard.hidden = false;
    check(false);
  }

  if (failed === "connection") {
    // The load has just failed: the first check waits its turn.
    showAddress(addressLine);
    showOffline();
  } else if (failed !== null) {
    showFailed(failed);
  } else if (ended) {
    loadingCard.hidden = true;
    offlineCard.hidden = true;
    endedCard.hidden = false;
    againButton.focus();
  } else {
    start();
  }
})();
