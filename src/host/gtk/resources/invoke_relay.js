// The relay of the invoke channel, in the shell's own script world of the
// top-level document only: page scripts share the document with it but not its
// globals, so only this script can post to the host's handler, and what it
// reports as the caller's address is the document's own.
(function () {
  'use strict';
  var handler = window.webkit.messageHandlers.korvexaInvoke;
  document.addEventListener('kx-invoke-request', function (e) {
    var request;
    try {
      request = JSON.parse(e.detail);
    } catch (x) {
      return;
    }
    if (!request || typeof request.id !== 'number') {
      return;
    }
    function reply(answer) {
      answer.id = request.id;
      document.dispatchEvent(new CustomEvent('kx-invoke-reply', {detail: JSON.stringify(answer)}));
    }
    var message = JSON.stringify({
      command: String(request.command),
      args: typeof request.args === 'string' ? request.args : 'null',
      url: document.URL
    });
    handler.postMessage(message).then(function (value) {
      reply({ok: true, value: JSON.parse(value)});
    }, function (error) {
      reply({ok: false, error: String(error && error.message !== undefined ? error.message : error)});
    });
  });
})();
