// The engine lets a script close a window whose history holds one entry, and
// then counts the page as closed (window.closed, requests cut off) even when the
// window stays. The shell's windows close only through their own close and the
// shell's quit, so the first document of a window's history gets a second entry
// at its own address, with its own state: scripts (window.close(), a frame's
// top.close(), a pop-up's opener.close()) are then refused by the engine itself.
// A pop-up is opened by a script, which may still close it.
(function () {
  'use strict';
  var scheme = location.protocol;
  if ((scheme === 'https:' || scheme === 'http:') && history.length < 2) {
    try {
      history.pushState(history.state, '', location.href);
    } catch (x) {
      // A state that cannot be copied: nothing to keep the page's own.
      history.pushState(null, '', location.href);
    }
  }
})();
