// Runs at document start in every top-level document of the main window, before
// the page's own scripts. It must never throw into the page.
(function () {
  'use strict';
  if (window.__KORVEXA_DESKTOP__) {
    return;
  }
  var config = Object.freeze(__KX_CONFIG__);
  Object.defineProperty(window, '__KORVEXA_DESKTOP__', {
    value: config,
    writable: false,
    configurable: false,
    enumerable: true
  });

  var mac = config.platform === 'macos';
  var appOrigin = false;
  try {
    appOrigin = window.location.origin === new URL(config.base).origin;
  } catch (e) {
    appOrigin = false;
  }
  // Built-in pages and foreign documents get the configuration object only.
  if (!appOrigin || !mac) {
    return;
  }

  window.print = function () {
    try {
      window.__KORVEXA_INVOKE__('desktop_print');
    } catch (e) {
      // Printing is best effort; the page never sees a failure.
    }
  };

  function installDragStrip() {
    if (document.getElementById('kx-desktop-drag')) {
      return;
    }
    var style = document.createElement('style');
    style.textContent =
      '#kx-desktop-drag{position:fixed;top:0;left:0;right:0;height:28px;' +
      'z-index:2147483000;-webkit-user-select:none;user-select:none}' +
      'html:has([data-kx-topbar]) #kx-desktop-drag{display:none}';
    document.head.appendChild(style);
    var strip = document.createElement('div');
    strip.id = 'kx-desktop-drag';
    strip.setAttribute('data-kx-drag-region', '');
    strip.setAttribute('aria-hidden', 'true');
    document.body.appendChild(strip);
  }
  if (document.readyState === 'complete') {
    setTimeout(installDragStrip, 0);
  } else {
    window.addEventListener('load', function () {
      setTimeout(installDragStrip, 0);
    });
  }
})();
