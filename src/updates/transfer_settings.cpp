/*
 * Builds the User-Agent of the update requests from the build's version, and looks up request
 * headers by name.
 */
#include "updates/transfer_settings.h"

#include <algorithm>

#include "common/build_identity.h"

namespace kx::updates {

std::string update_user_agent() {
  return "korvexa-updater/" + std::string(build::version());
}

bool has_header(const Headers& headers, std::string_view name) {
  // ASCII-only folding, and the lengths must match, so "accept" matches "Accept" but not "Accept
  // ".
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
    return h.first.size() == name.size() &&
           std::equal(h.first.begin(), h.first.end(), name.begin(),
                      [&](char a, char b) { return lower(a) == lower(b); });
  });
}

}  // namespace kx::updates
