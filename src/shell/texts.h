#pragma once

// Every Dutch text the shell shows or writes, in one place.

#include <string_view>

namespace kx::texts {

inline constexpr std::string_view kInvalidBaseUrl = "KORVEXA_URL is geen geldige URL";
inline constexpr std::string_view kBaseUrlRule =
    "KORVEXA_URL moet https zijn (of http op localhost bij ontwikkelen)";
inline constexpr std::string_view kStartFailed = "Korvexa kon niet starten";

inline constexpr std::string_view kAlreadyRunningNoAnswer =
    "Korvexa draait al, maar reageert niet. Sluit Korvexa en start het opnieuw.";

inline constexpr std::string_view kWindowTitle = "Korvexa";

inline constexpr std::string_view kDownloadDoneTitle = "Download klaar";
inline constexpr std::string_view kDownloadDoneBodySuffix = " staat in de map Downloads.";
inline constexpr std::string_view kDownloadUnnamed = "Het bestand";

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
inline constexpr std::string_view kRestartNow = "Nu herstarten";
inline constexpr std::string_view kRestartLater = "Later";

}  // namespace kx::texts
