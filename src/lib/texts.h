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

}  // namespace kx::texts
