// The "Server 20 seconden weg" button: the demo server goes off the network
// for a while, so the shell's card for a lost connection can be seen.
document.getElementById("away")?.addEventListener("click", (event) => {
  const button = event.currentTarget;
  const state = document.getElementById("away-state");
  button.disabled = true;
  fetch("/api/away", {method: "POST"}).then(
    () => {
      state.textContent = "De server is 20 seconden weg. Klik nu op Facturen.";
    },
    () => {
      state.textContent = "De server was al weg.";
      button.disabled = false;
    });
});
