/*
 * Holds this build's permission and capability tables and decides, for each command call, whether
 * the calling window and page may run it. page_kind sorts the document URL into built-in, service
 * or other. decide_access then walks the capabilities that match both the window and that kind. It
 * looks up each permission they list by name and records whether this command was admitted or
 * refused. Static asserts fail the build unless the tables cover every host and window command.
 * The string overload checks the window and parses the URL before handing over.
 */
#include "host/rules/command_access.h"

#include <algorithm>
#include <array>
#include <string>

#include "host/builtin_page_address.h"
#include "host/command_names.h"
#include "host/host.h"

namespace kx::host {

namespace {

// Each host command has an admitting and a refusing permission; only the
// admitting ones are granted below. The drag-region commands come with the
// drag-region attribute and have no refusing form.
constexpr std::array kPermissions{
    Permission{"allow-desktop-notify", commands::kNotify, true},
    Permission{"deny-desktop-notify", commands::kNotify, false},
    Permission{"allow-desktop-print", commands::kPrint, true},
    Permission{"deny-desktop-print", commands::kPrint, false},
    Permission{"allow-desktop-set-badge", commands::kSetBadge, true},
    Permission{"deny-desktop-set-badge", commands::kSetBadge, false},
    Permission{"allow-desktop-set-title", commands::kSetTitle, true},
    Permission{"deny-desktop-set-title", commands::kSetTitle, false},
    Permission{"allow-window-start-dragging", commands::kStartDragging, true},
    Permission{"allow-window-toggle-maximize", commands::kToggleMaximize, true},
};

// Lists admitting names only; the assert below fails the build if a name here has no admitting
// entry in kPermissions.
constexpr std::array<std::string_view, 6> kGranted{
    "allow-desktop-notify",    "allow-desktop-print",         "allow-desktop-set-badge",
    "allow-desktop-set-title", "allow-window-start-dragging", "allow-window-toggle-maximize",
};

// Both grant the same list to the main window and differ only in page kind, so a page of kind
// other matches neither.
constexpr std::array kCapabilities{
    Capability{"korvexa-local", kMainWindowLabel, PageKind::builtin, kGranted},
    Capability{"korvexa-remote", kMainWindowLabel, PageKind::service, kGranted},
};

constexpr bool is_granted(std::string_view permission) {
  return std::ranges::find(kGranted, permission) != kGranted.end();
}

// True only when some admitting permission for the command is also granted; the static asserts use
// it, while decide_access reads whatever policy it is given.
constexpr bool is_admitted(std::string_view command) {
  return std::ranges::any_of(kPermissions, [&](const Permission& p) {
    return p.command == command && p.admits && is_granted(p.name);
  });
}

// Every command a page may call has a granted admitting permission, and every
// permission names a command that exists.
static_assert(std::ranges::all_of(kPermissions, [](const Permission& p) {
  return commands::is_host_command(p.command) || commands::is_window_command(p.command);
}));
static_assert(std::ranges::all_of(kGranted, [](std::string_view name) {
  return std::ranges::any_of(kPermissions,
                             [&](const Permission& p) { return p.name == name && p.admits; });
}));
static_assert(std::ranges::all_of(commands::kHostCommands, is_admitted));
static_assert(std::ranges::all_of(commands::kWindowCommands, is_admitted));

// A linear search by name; a listed name with no entry gives null, and decide_access skips it.
const Permission* find_permission(std::span<const Permission> all, std::string_view name) {
  const auto it =
      std::find_if(all.begin(), all.end(), [&](const Permission& p) { return p.name == name; });
  return it == all.end() ? nullptr : &*it;
}

// A window no capability names gets nothing, whatever document it shows.
bool names_window(const AccessPolicy& policy, std::string_view window) {
  return std::any_of(policy.capabilities.begin(), policy.capabilities.end(),
                     [&](const Capability& c) { return c.window == window; });
}

// `reason` is appended as it stands, so it is empty or begins with a space, e.g. "Command x not
// allowed in this window".
Error refusal(std::string_view command, std::string_view reason) {
  std::string text = "Command ";
  text += command;
  text += " not allowed";
  text += reason;
  return fail(std::move(text));
}

}  // namespace

AccessPolicy access_policy() {
  return {kCapabilities, kPermissions};
}

PageKind page_kind(const url::Url& document, const url::Url& public_origin) {
  if (is_builtin_page(document)) return PageKind::builtin;
  // The parser has already lower-cased and IDNA-mapped both hosts and dropped
  // a written default port.
  if (document.scheme == "https" && public_origin.host && document.host == public_origin.host &&
      !document.port) {
    // For example https on the public host with no port, or with 443 written and dropped, is a
    // service page; a kept port such as 8443 makes it other, and a public origin without a host
    // matches nothing.
    return PageKind::service;
  }
  return PageKind::other;
}

Result<void> decide_access(std::string_view window, const url::Url& document,
                           std::string_view command, const url::Url& public_origin,
                           const AccessPolicy& policy) {
  // Checked first, so an unnamed window gets the same refusal whatever document it shows.
  if (!names_window(policy, window)) return refusal(command, " in this window");
  const PageKind kind = page_kind(document, public_origin);
  bool covered = false;
  bool admitted = false;
  bool refused = false;
  for (const Capability& capability : policy.capabilities) {
    if (capability.window != window || capability.pages != kind) continue;
    covered = true;
    for (std::string_view name : capability.permissions) {
      const Permission* permission = find_permission(policy.permissions, name);
      if (permission == nullptr || permission->command != command) continue;
      (permission->admits ? admitted : refused) = true;
    }
  }
  // A refusing permission in any matching capability beats any admitting one.
  if (admitted && !refused) return {};
  // The window and kind matched a capability that does not admit this command.
  if (covered) return refusal(command, "");
  // No capability covers other pages, so the reason blames the page; a built-in or service page
  // with no capability in a named window is blamed on the window.
  if (kind == PageKind::other) return refusal(command, " from this page");
  return refusal(command, " in this window");
}

Result<void> decide_access(std::string_view window, std::string_view document_url,
                           std::string_view command, const url::Url& public_origin,
                           const AccessPolicy& policy) {
  if (!names_window(policy, window)) return refusal(command, " in this window");
  const Result<url::Url> document = url::parse(document_url);
  // A URL that does not parse gets the same reason as a page of kind other.
  if (!document) return refusal(command, " from this page");
  return decide_access(window, *document, command, public_origin, policy);
}

}  // namespace kx::host
