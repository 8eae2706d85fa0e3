// The "Formulier" page: shows which file was chosen, so the file dialog's answer
// is visible in the page. Only the name and size: the file is not read.
const attachment = document.getElementById("attachment");
const info = document.getElementById("attachment-info");
attachment?.addEventListener("change", () => {
  const file = attachment.files[0];
  info.textContent = file
    ? `Gekozen: ${file.name} (${file.size.toLocaleString("nl-NL")} bytes)`
    : "Nog geen bestand gekozen.";
});
