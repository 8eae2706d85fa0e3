// The engine grants a frame of the top document's own site storage access by
// itself, before it asks the program or looks at the frame's sandbox; the
// program is asked only for other sites. A frame of another origin than the
// top's gets the permission table's answer here instead: refused. Runs in the
// page's world of every frame before the frame's own scripts, and in frames
// the frame makes too, so no realm of it keeps the engine's function.
(function () {
  'use strict';
  if (window === window.top) return;
  try {
    if (location.origin === top.location.origin) return;
  } catch (x) {
    // Another origin than the top's.
  }
  var refuse = {
    requestStorageAccess: function requestStorageAccess() {
      return Promise.reject(new DOMException(
          'Storage access is not granted to frames in this window.', 'NotAllowedError'));
    }
  };
  Object.defineProperty(Document.prototype, 'requestStorageAccess', {
    value: refuse.requestStorageAccess, writable: true, enumerable: true, configurable: true
  });
})();
