#include "shell/launch_config.h"

#include <string>

#include "shell/texts.h"

namespace kx::shell {

namespace {

bool is_local_host(const url::Url& u) {
  return u.host && (*u.host == "localhost" || *u.host == "127.0.0.1");
}

}  // namespace

Result<url::Url> resolve_launch_config(std::string_view base_url_text) {
  auto parsed = url::parse(base_url_text);
  if (!parsed) {
    return fail(std::string(texts::kInvalidBaseUrl) + ": " + parsed.error());
  }
  const url::Url& u = *parsed;
  if (u.scheme == "https" || (u.scheme == "http" && is_local_host(u))) {
    return std::move(parsed).value();
  }
  return fail(std::string(texts::kBaseUrlRule));
}

}  // namespace kx::shell
