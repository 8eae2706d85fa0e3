// JavaScript dialogs in every frame of the shell's windows. WebKit does not tell
// the host which frame opened a dialog, so a document of the top document's
// origin announces each dialog it opens to the shell's own script world of the
// top frame (dialog_relay.js) just before opening it; the host shows only what
// was announced. A document of any other origin gets dialogs that answer at once,
// as if dismissed, and shows nothing; whatever way around them it finds opens a
// dialog nobody announced, which the host does not show either.
(function () {
  'use strict';
  var win = window;
  var ownOrigin = false;
  try {
    // A document of another origin cannot read the top's origin at all.
    ownOrigin = win === win.top || win.top.origin === win.origin;
  } catch (x) {
    ownOrigin = false;
  }
  var define = Object.defineProperty;
  var getPrototypeOf = Object.getPrototypeOf;
  var hasOwn = Object.prototype.hasOwnProperty;
  var fire = EventTarget.prototype.dispatchEvent;
  var Event = CustomEvent;
  var stringify = JSON.stringify;
  var toText = String;

  // The object of the window's prototype chain that holds `name`.
  function holderOf(name) {
    for (var o = win; o; o = getPrototypeOf(o)) {
      if (hasOwn.call(o, name)) {
        return o;
      }
    }
    return win;
  }

  function replace(name, fn) {
    define(holderOf(name), name, {value: fn, writable: true, configurable: true, enumerable: true});
  }

  if (!ownOrigin) {
    // Nothing keeps the engine's own functions in this document.
    replace('alert', function alert() {});
    replace('confirm', function confirm() { return false; });
    replace('prompt', function prompt() { return null; });
    replace('print', function print() {});
    return;
  }

  function announce(kind, message) {
    // The top document is read at the call: `top` and `document` cannot be
    // replaced by the page.
    fire.call(win.top.document,
              new Event('kx-dialog-announce', {detail: stringify({kind: kind, message: message})}));
  }

  var alertOf = holderOf('alert').alert;
  var confirmOf = holderOf('confirm').confirm;
  var promptOf = holderOf('prompt').prompt;
  var printOf = holderOf('print').print;
  // The message is made text once, so that what is announced is what shows.
  replace('alert', function alert(message) {
    var text = arguments.length > 0 ? toText(message) : '';
    announce('alert', text);
    return alertOf.call(this == null ? win : this, text);
  });
  replace('confirm', function confirm(message) {
    var text = arguments.length > 0 ? toText(message) : '';
    announce('confirm', text);
    return confirmOf.call(this == null ? win : this, text);
  });
  replace('prompt', function prompt(message, value) {
    var text = arguments.length > 0 ? toText(message) : '';
    var initial = arguments.length > 1 && value !== undefined ? toText(value) : '';
    announce('prompt', text);
    return promptOf.call(this == null ? win : this, text, initial);
  });
  replace('print', function print() {
    announce('print', '');
    return printOf.call(this == null ? win : this);
  });
})();
