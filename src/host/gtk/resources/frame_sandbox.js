// A frame of another origin moves the top document only on its user's click.
// The shell can judge a move that loads something, but not one that loads
// nothing (another fragment of the top document) nor one to the built-in
// pages, where no referrer names who asked: the engine itself holds a
// sandboxed frame to that, for every way there is to ask (location, forms,
// links and window.open with a target of _top, from the frame or from frames
// and pop-ups it makes). So each frame that shows another origin's document is
// sandboxed with everything a frame may otherwise do, less moving the top
// without a click. A sandbox the page gave a frame itself is only narrowed.
//
// Runs in a script world of its own, in every frame: the page can neither see
// nor undo it, and frames of the application's own origin hold the frames
// they embed too.
(function () {
  'use strict';
  var LIFTED = ['allow-downloads', 'allow-forms', 'allow-modals', 'allow-orientation-lock',
                'allow-pointer-lock', 'allow-popups', 'allow-presentation', 'allow-same-origin',
                'allow-scripts', 'allow-top-navigation-by-user-activation'];
  var FREE_TOP = ['allow-top-navigation', 'allow-top-navigation-to-custom-protocols'];
  var topOrigin = null;
  try {
    topOrigin = top.location.origin;
  } catch (x) {
    // In a frame of another origin: whatever it embeds is held.
  }
  // The sandbox this script gave a frame that had none; a sandbox of the
  // page's own is never taken away.
  var ours = new WeakMap();

  // Whether the frame's next document is another origin's. The document
  // about:blank, srcdoc and javascript: give a frame is its parent's.
  function foreign(frame) {
    if (frame.hasAttribute('srcdoc')) return topOrigin === null;
    var src = frame.getAttribute('src');
    if (src === null || src.trim() === '') return topOrigin === null;
    var u;
    try {
      u = new URL(src, document.baseURI);
    } catch (x) {
      return topOrigin === null;
    }
    if (u.protocol === 'about:' || u.protocol === 'javascript:') return topOrigin === null;
    return topOrigin === null || u.origin !== topOrigin;
  }

  function narrowed(current) {
    var tokens = current.split(/[\t\n\f\r ]+/).filter(Boolean);
    var kept = tokens.filter(function (t) {
      return FREE_TOP.indexOf(t.toLowerCase()) < 0;
    });
    if (kept.length !== tokens.length &&
        !kept.some(function (t) { return t.toLowerCase() === LIFTED[LIFTED.length - 1]; })) {
      kept.push(LIFTED[LIFTED.length - 1]);
    }
    return kept.join(' ');
  }

  function hold(frame) {
    if (frame.localName !== 'iframe') return;
    var current = frame.getAttribute('sandbox');
    if (current !== null && ours.get(frame) !== current) ours.delete(frame);
    if (!foreign(frame)) {
      // Back on a document of the top's origin: as the page made it.
      if (current !== null && ours.has(frame)) {
        ours.delete(frame);
        frame.removeAttribute('sandbox');
      }
      return;
    }
    var wanted = current === null ? LIFTED.join(' ') : narrowed(current);
    if (current === null) ours.set(frame, wanted);
    if (current !== wanted) frame.setAttribute('sandbox', wanted);
  }

  function visit(node) {
    if (node.nodeType !== 1) return;
    hold(node);
    var inner = node.getElementsByTagName('iframe');
    for (var i = 0; i < inner.length; i++) hold(inner[i]);
  }

  // Mutations are seen before the task that made them ends, and a frame's new
  // document takes its sandbox when it is made, once its response is in.
  new MutationObserver(function (records) {
    records.forEach(function (r) {
      if (r.type === 'attributes') {
        hold(r.target);
      } else {
        r.addedNodes.forEach(visit);
      }
    });
  }).observe(document, {childList: true, subtree: true, attributes: true,
                        attributeFilter: ['src', 'srcdoc', 'sandbox']});
})();
