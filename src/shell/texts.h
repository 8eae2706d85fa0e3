#pragma once

// Every Dutch text the shell shows or writes, in one place. Header-only: the
// launcher uses it without the shell.

#include <string>
#include <string_view>

namespace kx::shell::texts {

inline constexpr std::string_view kInvalidBaseUrl = "KORVEXA_URL is geen geldige URL";
inline constexpr std::string_view kBaseUrlRule =
    "KORVEXA_URL moet https zijn (of http op localhost bij ontwikkelen)";

// A start that fails says why in the user's words; the technical cause follows
// on a line of its own, in the developers' English, for a bug report.
inline constexpr std::string_view kStartFailed = "Korvexa kon niet starten";
inline constexpr std::string_view kTechnicalDetails = "Technische details";
inline constexpr std::string_view kStartNoDisplay = "er is geen beeldscherm beschikbaar.";
inline constexpr std::string_view kStartNoSession =
    "de verbinding met het bureaublad lukte niet. Meld je af en weer aan, en probeer het "
    "opnieuw.";
inline constexpr std::string_view kStartIncomplete =
    "een deel van het programma ontbreekt of is beschadigd. Installeer Korvexa opnieuw.";
inline constexpr std::string_view kStartLibraryMissing =
    "een onderdeel van het systeem dat Korvexa nodig heeft, ontbreekt of past niet bij deze "
    "versie van Korvexa.";
inline constexpr std::string_view kStartOther = "er ging iets mis bij het opstarten.";

// "Korvexa kon niet starten: <reason>", then "Technische details: <details>"
// when there are any; each line ends in a line feed.
inline std::string start_failure(std::string_view reason, std::string_view details) {
  std::string text = std::string(kStartFailed) + ": " + std::string(reason) + "\n";
  if (!details.empty()) text += std::string(kTechnicalDetails) + ": " + std::string(details) + "\n";
  return text;
}

// Said by the old process when the updated program does not start; the
// technical cause follows on the second line.
inline constexpr std::string_view kRestartFailed =
    "Korvexa is bijgewerkt, maar kon niet vanzelf opnieuw starten. Start Korvexa zelf opnieuw.";

// `korvexa --version` prints "Korvexa <version>"; `korvexa --help` the usage.
inline std::string version_line(std::string_view version) {
  return "Korvexa " + std::string(version) + "\n";
}
inline constexpr std::string_view kUsage =
    "Gebruik: korvexa [KOPPELING]\n"
    "\n"
    "Opent Korvexa, voor belasting en boekhouding, in een eigen venster. Draait Korvexa al,\n"
    "dan komt dat venster naar voren.\n"
    "\n"
    "  KOPPELING   een korvexa:-koppeling, zoals korvexa://dashboard/reports: Korvexa\n"
    "              opent dan die pagina\n"
    "  --help      toont deze uitleg\n"
    "  --version   toont de versie van Korvexa\n";

inline constexpr std::string_view kAlreadyRunningNoAnswer =
    "Korvexa draait al, maar reageert niet. Sluit Korvexa en start het opnieuw.";

inline constexpr std::string_view kWindowTitle = "Korvexa";

// Finished downloads: one, or a burst of them in one notification. The folder
// is named as the file manager shows it.
inline constexpr std::string_view kDownloadDoneTitle = "Download klaar";
inline constexpr std::string_view kDownloadUnnamed = "Het bestand";
inline constexpr std::string_view kDownloadsFolder = "Downloads";
inline std::string download_done_body(std::string_view name, std::string_view folder) {
  return std::string(name) + " staat in de map " + std::string(folder) + ".";
}
inline std::string downloads_done_title(std::size_t count) {
  return std::to_string(count) + " downloads klaar";
}
inline std::string downloads_done_body(std::string_view folder) {
  return "Ze staan in de map " + std::string(folder) + ".";
}
inline constexpr std::string_view kDownloadOpen = "Openen";
inline constexpr std::string_view kDownloadShowInFolder = "Toon in map";
// A download stopped before it filled the disk.
inline constexpr std::string_view kDownloadStoppedTitle = "Download gestopt";
inline std::string download_stopped_body(std::string_view name) {
  return std::string(name) +
         " is niet opgeslagen: er zou te weinig ruimte overblijven op de schijf. Maak ruimte "
         "vrij en probeer het opnieuw.";
}

// What the dialogs a page opens say around the page's own text ("_" marks the
// access key of the letter after it).
inline constexpr std::string_view kPageDialogTitle = "Bericht van Korvexa";
inline constexpr std::string_view kPageDialogOk = "OK";
inline constexpr std::string_view kPageDialogCancel = "Annuleren";
inline constexpr std::string_view kPageDialogStop =
    "_Geen berichten meer van deze pagina tonen tot die opnieuw is geladen";
inline constexpr std::string_view kLeavePageQuestion =
    "Wil je deze pagina verlaten? Wijzigingen die je nog niet hebt bewaard, gaan dan misschien "
    "verloren.";
inline constexpr std::string_view kLeavePage = "Verlaten";
inline constexpr std::string_view kStayOnPage = "Blijven";
// The sign-in question: the origin that asks, then the rest of the sentence.
inline constexpr std::string_view kSignInTitle = "Inloggen bij Korvexa";
inline constexpr std::string_view kSignInAfterOrigin =
    " vraagt om je gebruikersnaam en wachtwoord.";
inline constexpr std::string_view kSignInUserName = "_Gebruikersnaam";
inline constexpr std::string_view kSignInPassword = "_Wachtwoord";
inline constexpr std::string_view kSignIn = "Inloggen";

// The label of a click on a notification, for servers that show it as a button.
inline constexpr std::string_view kNotificationOpen = "Openen";

// The window's command menu.
inline constexpr std::string_view kMenuReload = "Opnieuw laden";
inline constexpr std::string_view kMenuZoomIn = "Inzoomen";
inline constexpr std::string_view kMenuZoomOut = "Uitzoomen";
inline constexpr std::string_view kMenuZoomReset = "Normale grootte";
inline constexpr std::string_view kMenuPrint = "Afdrukken…";
inline constexpr std::string_view kMenuHelp = "Handleiding";
inline constexpr std::string_view kMenuSupport = "Ondersteuning";
inline constexpr std::string_view kMenuSettings = "Instellingen";
inline constexpr std::string_view kMenuWebsite = "Website van Korvexa";
inline constexpr std::string_view kMenuCheckUpdates = "Controleren op updates";
inline constexpr std::string_view kMenuShortcuts = "Sneltoetsen";
inline constexpr std::string_view kMenuClose = "Afsluiten";
inline constexpr std::string_view kMenuAbout = "Over Korvexa";

// The about window; its title is the menu item's label.
inline constexpr std::string_view kAboutComments =
    "Korvexa op je bureaublad: belasting en boekhouding in een eigen venster.";
inline constexpr std::string_view kAboutCopyright = "\u00a9 Meridonn";
inline constexpr std::string_view kAboutLicence =
    "Korvexa Desktop is eigendom van Meridonn. Alle rechten voorbehouden. Je mag het programma "
    "gebruiken om met Korvexa te werken; kopi\u00ebren, wijzigen of verder verspreiden mag "
    "alleen met schriftelijke toestemming van Meridonn.";

// The update flow's messages. The restart prompt's text is its question, two
// line feeds, then "Korvexa <version>" and the rest of its sentence.
inline constexpr std::string_view kUpdateCheckFailedTitle = "Controleren mislukt";
inline constexpr std::string_view kUpdateCheckFailedText =
    "Controleren op updates is niet gelukt. Controleer je internetverbinding en probeer het "
    "later opnieuw.";
inline constexpr std::string_view kNoUpdateTitle = "Geen update";
inline constexpr std::string_view kNoUpdateTextBeforeVersion =
    "Je gebruikt de nieuwste versie van Korvexa (";
inline constexpr std::string_view kNoUpdateTextAfterVersion = ").";
inline constexpr std::string_view kUpdateDownloadFailedTitle = "Bijwerken mislukt";
inline constexpr std::string_view kUpdateDownloadFailedText =
    "De nieuwe versie kon niet worden gedownload. Probeer het later opnieuw.";
inline constexpr std::string_view kRestartPromptTitle = "Nieuwe versie beschikbaar";
inline constexpr std::string_view kRestartPromptQuestion =
    "Nieuwe versie beschikbaar \u2013 nu herstarten?";
inline constexpr std::string_view kRestartPromptBeforeVersion = "Korvexa ";
inline constexpr std::string_view kRestartPromptAfterVersion =
    " staat klaar. Werk je liever eerst iets af? Kies dan Later; we vragen het je dan later "
    "opnieuw.";
// Shown once by the old version when the new one did not start and was put
// back: "De update naar Korvexa <new> is mislukt ... Korvexa <running>."
inline constexpr std::string_view kUpdateRolledBackTitle = "Update mislukt";
inline constexpr std::string_view kUpdateRolledBackBeforeNew = "De update naar Korvexa ";
inline constexpr std::string_view kUpdateRolledBackBeforeRunning =
    " is mislukt: die versie kon niet starten. Je werkt verder met Korvexa ";
inline constexpr std::string_view kUpdateRolledBackAfterRunning = ".";
inline constexpr std::string_view kRestartNow = "Nu herstarten";
inline constexpr std::string_view kRestartLater = "Later";

}  // namespace kx::shell::texts
