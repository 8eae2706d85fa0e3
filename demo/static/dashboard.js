// Shows the configuration object the desktop shell put in place, as the page
// sees it.
(function () {
  "use strict";

  var config = window.__KORVEXA_DESKTOP__;
  if (!config) {
    document.getElementById("config-missing").hidden = false;
    return;
  }
  var list = document.getElementById("config");
  var values = {
    base: config.base,
    platform: config.platform,
    startPath: config.startPath,
    version: config.version,
    frozen: Object.isFrozen(config) ? "ja" : "nee",
  };
  Array.prototype.forEach.call(list.querySelectorAll("dd[data-key]"), function (cell) {
    var value = values[cell.getAttribute("data-key")];
    cell.textContent = value === undefined ? "(ontbreekt)" : String(value);
  });
  list.hidden = false;
})();
