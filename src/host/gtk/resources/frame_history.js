// A frame shares the top document's session history, and history.back() in a
// frame of another origin may move the top document: sandboxing does not hold
// that back, and the engine asks the program nothing for a move inside a
// document. So in every frame of another origin than the top's, going through
// the history needs the user's activation in that frame, as any other move of
// the top does. Runs in the page's world before the frame's own scripts, and in
// the frames it makes too, so no realm of it keeps the engine's functions; what
// it calls was taken before any page script ran.
(function () {
  'use strict';
  if (window === window.top) return;
  try {
    if (location.origin === top.location.origin) return;
  } catch (x) {
    // Another origin than the top's.
  }
  var apply = Reflect.apply, toNumber = Number;
  var proto = History.prototype;
  var back = proto.back, forward = proto.forward, go = proto.go;
  var activation = navigator.userActivation;
  var isActive = activation &&
      Object.getOwnPropertyDescriptor(Object.getPrototypeOf(activation), 'isActive').get;
  function activated() {
    return !!isActive && apply(isActive, activation, []) === true;
  }
  var guarded = {
    back() {
      if (activated()) apply(back, this, []);
    },
    forward() {
      if (activated()) apply(forward, this, []);
    },
    go(delta) {
      // Converted once, so what is checked is what is done; 0 reloads the
      // frame itself.
      var steps = delta === undefined ? 0 : toNumber(delta) | 0;
      if (steps === 0 || activated()) apply(go, this, [steps]);
    }
  };
  ['back', 'forward', 'go'].forEach(function (name) {
    Object.defineProperty(proto, name, {
      value: guarded[name], writable: true, enumerable: true, configurable: true
    });
  });
})();
