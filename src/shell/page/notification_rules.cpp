/*
 * Applies the notification rules to plain values: ids, pending click paths and the text the
 * notification shows.
 */
#include "shell/page/notification_rules.h"

#include <limits>

#include "shell/page/in_app_path.h"
#include "shell/page/text_tidy.h"

namespace kx::shell {

std::int32_t next_notification_id(std::int32_t last) {
  // 5 gives 6; 2147483647 gives 1, so the counter never overflows.
  return last == std::numeric_limits<std::int32_t>::max() ? 1 : last + 1;
}

bool remember_path(std::map<std::int32_t, std::string>& pending, std::int32_t id,
                   std::string_view path) {
  std::optional<std::string> accepted = check_in_app_path(path);
  if (!accepted) return false;
  // At 201 entries the map is emptied, and this insert then leaves one entry.
  if (pending.size() > kMaxPendingPaths) pending.clear();
  pending.insert_or_assign(id, std::move(*accepted));
  return true;
}

NotificationText notification_text(std::string_view title, const std::optional<std::string>& body) {
  // A notification's title is one line like the window's; its body keeps its
  // line breaks.
  NotificationText text{tidy_title(title, kTitleLimit), std::nullopt};
  if (body) {
    std::string tidied = tidy_text(*body, kBodyLimit);
    // A body that tidies to nothing stays absent.
    if (!tidied.empty()) text.body = std::move(tidied);
  }
  return text;
}

}  // namespace kx::shell
