// Tells the shell, once, that the user is about to type in a field the engine
// checks for spelling: its dictionaries are read then, not at every start.
// Runs in the shell's own world in every frame.
(() => {
  const handler = window.webkit?.messageHandlers?.korvexaEditing;
  if (!handler) return;
  const checked = (node) =>
    node instanceof HTMLElement && node.spellcheck &&
    (node.isContentEditable || node instanceof HTMLTextAreaElement ||
     (node instanceof HTMLInputElement &&
      ["text", "search", "email", "url", "tel"].includes(node.type)));
  const tell = () => {
    removeEventListener("focusin", onFocus, true);
    removeEventListener("beforeinput", tell, true);
    handler.postMessage("");
  };
  // The field itself, also inside a shadow root the page left open.
  const onFocus = (event) => {
    if (checked(event.composedPath()[0])) tell();
  };
  addEventListener("focusin", onFocus, true);
  // Any edit at all: also in fields the focus test cannot see.
  addEventListener("beforeinput", tell, true);
})();
