// The page's side of the invoke channel, in the top-level documents of the
// shell's windows. A call becomes a promise and a DOM event on the document;
// the relay in the shell's own script world (invoke_relay.js) picks it up,
// adds the document's address and posts it to the host. Page scripts cannot see
// the relay or the host's handler, and embedded frames cannot reach either.
(function () {
  'use strict';
  if (window.__KORVEXA_INVOKE__) {
    return;
  }
  // Taken before any page script runs, so that the page cannot bend the channel
  // by replacing them later.
  var doc = document;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var Event = CustomEvent;
  var PromiseOf = Promise;
  var fire = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener;
  var pending = Object.create(null);
  var next = 1;

  listen.call(doc, 'kx-invoke-reply', function (e) {
    var reply;
    try {
      reply = parse(e.detail);
    } catch (x) {
      return;
    }
    var call = reply && pending[reply.id];
    if (!call) {
      return;
    }
    delete pending[reply.id];
    if (reply.ok) {
      call.resolve(reply.value);
    } else {
      call.reject(reply.error);
    }
  });

  function invoke(command, args) {
    return new PromiseOf(function (resolve, reject) {
      var text;
      try {
        text = args === undefined ? 'null' : stringify(args);
      } catch (x) {
        // A cycle, a BigInt, a throwing toJSON: nothing can be sent.
        reject('Arguments cannot be serialised: ' + String(x && x.message ? x.message : x));
        return;
      }
      if (text === undefined) {
        reject('Arguments cannot be serialised');
        return;
      }
      var id = next++;
      pending[id] = {resolve: resolve, reject: reject};
      fire.call(doc, new Event('kx-invoke-request', {
        detail: stringify({id: id, command: String(command), args: text})
      }));
    });
  }

  Object.defineProperty(window, '__KORVEXA_INVOKE__', {
    value: Object.freeze(invoke),
    writable: false,
    configurable: false,
    enumerable: false
  });

  // Drag regions: a press on an element marked data-kx-drag-region moves the
  // window, a double press toggles it between maximised and normal.
  listen.call(doc, 'mousedown', function (e) {
    if (e.button !== 0 || !e.target || !e.target.closest) {
      return;
    }
    if (!e.target.closest('[data-kx-drag-region]')) {
      return;
    }
    e.preventDefault();
    invoke(e.detail === 2 ? 'window_toggle_maximize' : 'window_start_dragging')
        .catch(function () {});
  }, true);
})();
