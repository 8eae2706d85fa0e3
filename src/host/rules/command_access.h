#pragma once

// Which pages may call which commands. The main window shows remote content and
// the commands act outside the web view, so the host asks this rule for every
// call, before any command code runs. What is admitted is data (the capability
// and permission tables below), read by one decision; nothing else grants access.

#include <span>
#include <string_view>

#include "common/result.h"
#include "url/url.h"

namespace kx::host {

// The kinds of calling page the policy tells apart, judged by the document's URL.
enum class PageKind {
  builtin,  // served by the shell itself under the built-in asset origin
  service,  // the web application: https, exactly the public host, default port
  other,
};

// Admits or refuses one command. A refusal beats any admission.
struct Permission {
  std::string_view name;     // lower kebab case, e.g. "allow-desktop-print"
  std::string_view command;  // exact command name
  bool admits;
};

// Grants a window's pages of one kind the permissions it lists by name.
struct Capability {
  std::string_view name;    // "korvexa-local", "korvexa-remote"
  std::string_view window;  // window label
  PageKind pages;
  std::span<const std::string_view> permissions;
};

// The tables a decision reads.
struct AccessPolicy {
  std::span<const Capability> capabilities;
  std::span<const Permission> permissions;
};

// This build's policy: every permission the application defines, and the two
// capabilities in force, which admit the four host commands and the two window
// commands for built-in pages and service pages in window "main".
AccessPolicy access_policy();

// `public_origin` is the service's public origin; only its host is used.
PageKind page_kind(const url::Url& document, const url::Url& public_origin);

// Nothing when the call may go ahead; otherwise the text that rejects the
// page's promise. `window` is the calling window's label, `document` the
// calling document's URL at the time of the call.
Result<void> decide_access(std::string_view window, const url::Url& document,
                           std::string_view command, const url::Url& public_origin,
                           const AccessPolicy& policy = access_policy());
// The same for a URL text as the host reports it; a text that does not parse is
// a page of no admitted kind.
Result<void> decide_access(std::string_view window, std::string_view document_url,
                           std::string_view command, const url::Url& public_origin,
                           const AccessPolicy& policy = access_policy());

}  // namespace kx::host
