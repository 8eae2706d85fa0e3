// The relay of the invoke channel, in the shell's own script world of the
// top-level document only: page scripts share the document with it but not its
// globals, so only this script can post to the host's handler, and what it
// reports as the caller's address is the document's own.
//
// Pop-ups share the channel with the window that opened them, and the host's
// handler cannot tell which view posted. So each call carries a random token
// that only this relay knows while the call is open, and the host asks the
// window's own document (through __kxRelayHolds, in this world) whether it holds
// it: a call from any other view is a call from another window.
(function () {
  'use strict';
  var handler = window.webkit.messageHandlers.korvexaInvoke;
  var open = Object.create(null);

  function newToken() {
    var words = new Uint32Array(4);
    window.crypto.getRandomValues(words);
    var text = '';
    for (var i = 0; i < words.length; i++) {
      text += ('00000000' + words[i].toString(16)).slice(-8);
    }
    return text;
  }

  Object.defineProperty(window, '__kxRelayHolds', {
    value: function (token) {
      return typeof token === 'string' && open[token] === true;
    }
  });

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
    var token = newToken();
    open[token] = true;
    var message = JSON.stringify({
      command: String(request.command),
      args: typeof request.args === 'string' ? request.args : 'null',
      url: document.URL,
      token: token
    });
    handler.postMessage(message).then(function (value) {
      delete open[token];
      reply({ok: true, value: JSON.parse(value)});
    }, function (error) {
      delete open[token];
      reply({ok: false, error: String(error && error.message !== undefined ? error.message : error)});
    });
  });
})();
