// The shell's side of dialog announcements (dialog_announce.js), in the shell's
// own script world of the top-level document: page scripts share the document
// but cannot reach the handler, and frames of other origins cannot reach the
// document.
(function () {
  'use strict';
  var handler = window.webkit.messageHandlers.korvexaDialog;
  document.addEventListener('kx-dialog-announce', function (e) {
    if (typeof e.detail === 'string') {
      handler.postMessage(e.detail);
    }
  });
})();
