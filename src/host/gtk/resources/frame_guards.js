// What a frame of another origin than the top's is held to in its own page
// world, where the engine holds it to nothing:
// - A frame shares the top document's session history, and history.back() in
//   it may move the top document: sandboxing does not hold that back, and the
//   engine asks the program nothing for a move inside a document. So going
//   through the history needs the user's activation in that frame, as any
//   other move of the top does.
// - The engine grants a frame of the top document's own site storage access by
//   itself, before it asks the program or looks at the frame's sandbox. Where
//   the permission table refuses other origins (the argument), the frame gets
//   that answer here instead.
// Runs in the page's world before the frame's own scripts, and in the frames it
// makes too, so no realm of it keeps the engine's functions; what it calls was
// taken before any page script ran.
(function (refuseStorageAccess) {
  'use strict';
  if (window === window.top) return;
  try {
    if (location.origin === top.location.origin) return;
  } catch (x) {
    // Another origin than the top's.
  }
  var replace = function (proto, name, value) {
    Object.defineProperty(proto, name,
                          {value: value, writable: true, enumerable: true, configurable: true});
  };

  var apply = Reflect.apply, toNumber = Number;
  var history = History.prototype;
  var back = history.back, forward = history.forward, go = history.go;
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
    },
    requestStorageAccess: function requestStorageAccess() {
      return Promise.reject(new DOMException(
          'Storage access is not granted to frames in this window.', 'NotAllowedError'));
    }
  };
  ['back', 'forward', 'go'].forEach(function (name) {
    replace(history, name, guarded[name]);
  });
  if (refuseStorageAccess) {
    replace(Document.prototype, 'requestStorageAccess', guarded.requestStorageAccess);
  }
})(KX_REFUSE_STORAGE_ACCESS);
