/*
 * Builds the update flow's dialogs by joining fixed texts around version strings. The four plain
 * messages go through message, which leaves choice empty, so they only inform. Only the restart
 * prompt sets a choice, with accept and decline labels.
 */
#include "shell/update/update_dialogs.h"

#include <string>

#include "shell/texts.h"

namespace kx::shell {
namespace {

host::MessageDialog message(std::string_view title, std::string text) {
  return host::MessageDialog{.title = std::string(title), .text = std::move(text), .choice = {}};
}

}  // namespace

host::MessageDialog update_check_failed_message() {
  return message(texts::kUpdateCheckFailedTitle, std::string(texts::kUpdateCheckFailedText));
}

// For version 1.4.2 the text reads "Je gebruikt de nieuwste versie van Korvexa (1.4.2).".
host::MessageDialog no_update_message(std::string_view running_version) {
  return message(texts::kNoUpdateTitle, std::string(texts::kNoUpdateTextBeforeVersion) +
                                            std::string(running_version) +
                                            std::string(texts::kNoUpdateTextAfterVersion));
}

host::MessageDialog update_download_failed_message() {
  return message(texts::kUpdateDownloadFailedTitle, std::string(texts::kUpdateDownloadFailedText));
}

host::MessageDialog update_rolled_back_message(std::string_view failed_version,
                                               std::string_view running_version) {
  // The failed version comes first, then the running one: "De update naar Korvexa 2.0.0 is
  // mislukt: ... Korvexa 1.9.0.".
  return message(texts::kUpdateRolledBackTitle,
                 std::string(texts::kUpdateRolledBackBeforeNew) + std::string(failed_version) +
                     std::string(texts::kUpdateRolledBackBeforeRunning) +
                     std::string(running_version) +
                     std::string(texts::kUpdateRolledBackAfterRunning));
}

host::MessageDialog restart_prompt(std::string_view new_version) {
  std::string text(texts::kRestartPromptQuestion);
  // Two line feeds set the version sentence apart below the question, e.g. "Korvexa 2.0.0 staat
  // klaar. ...".
  text += "\n\n";
  text += texts::kRestartPromptBeforeVersion;
  text += new_version;
  text += texts::kRestartPromptAfterVersion;
  return host::MessageDialog{
      .title = std::string(texts::kRestartPromptTitle),
      .text = std::move(text),
      .choice = host::MessageDialog::Choice{.accept = std::string(texts::kRestartNow),
                                            .decline = std::string(texts::kRestartLater)},
  };
}

}  // namespace kx::shell
