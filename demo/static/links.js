// The "Voorbeeld openen" button: a document made in the page, opened in a window
// of its own (the way a print preview or PDF export shows).
document.getElementById("preview")?.addEventListener("click", () => {
  const html = "<!doctype html><meta charset='utf-8'><title>Voorbeeld factuur</title>" +
    "<body style='font:16px sans-serif;margin:2em'><h1>Factuur 2024-017</h1>" +
    "<p>Bedrag: € 1.250,00</p></body>";
  const url = window.URL.createObjectURL(new Blob([html], {type: "text/html"}));
  window.open(url, "_blank");
});
