#include "host/builtin_page_address.h"

#include "korvexa/build_config.h"

namespace kx::host {
namespace {

// The built-in pages' host exactly. Any port names another origin (on the
// reserved host, a local server's), and a user name another address.
bool on_reserved_host(const url::Url& url) {
  return url.host == build::kAssetHost && !url.port && !url.has_credentials();
}

}  // namespace

bool is_builtin_page(const url::Url& url) {
  return url.scheme == build::kAssetScheme && on_reserved_host(url);
}

bool names_builtin_pages(const url::Url& url) {
  return is_builtin_page(url) ||
         ((url.scheme == "http" || url.scheme == "https") && on_reserved_host(url));
}

std::string start_page_address(std::string_view encoded_query) {
  std::string address = std::string(build::kAssetOrigin) + std::string(kStartPagePath);
  if (!encoded_query.empty()) {
    address += '?';
    address += encoded_query;
  }
  return address;
}

}  // namespace kx::host
