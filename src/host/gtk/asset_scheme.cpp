/*
 * Answers each request on the built-in page scheme from the compiled-in files.
 * register_asset_scheme hands WebKit an Origins record that WebKit owns from then on. answer runs
 * for each request: it picks the file by host and path, sends it or a 404 with the page security
 * policy, and then reports the served path.
 */
#include "host/gtk/asset_scheme.h"

#include <libsoup/soup.h>

#include <memory>
#include <string_view>

#include "common/gobject_ptr.h"
#include "host/rules/builtin_pages.h"
#include "korvexa/build_config.h"

namespace kx::host::gtk {
namespace {

constexpr std::string_view kNotFound = "Not found\n";

// The host part of a korvexa-app URI ("" when it has none).
std::string_view host_of(std::string_view uri) {
  const auto start = uri.find("://");
  if (start == std::string_view::npos) return {};
  uri.remove_prefix(start + 3);
  return uri.substr(0, uri.find_first_of("/?#"));
}

struct Origins {
  std::string app;
  std::string public_origin;
  std::function<void(std::string_view path)> served;
};

void answer(WebKitURISchemeRequest* request, const Origins& origins) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string_view path_view = path ? path : "";

  std::optional<BuiltinFile> file;
  if (uri && host_of(uri) == build::kAssetHost) file = builtin_file(path_view);

  // Both byte sources have static storage, which is why the memory stream may read them without a
  // copy or a destroy notify.
  const std::string_view bytes = file ? file->bytes : kNotFound;
  GObjectPtr<GInputStream> stream(
      g_memory_input_stream_new_from_data(bytes.data(), gssize(bytes.size()), nullptr));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), gint64(bytes.size())));
  if (file) {
    const std::string mime(file->mime_type);
    webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  } else {
    webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), "text/plain; charset=utf-8");
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The policy header goes on the 404 as well, computed for the requested path.
  const std::string policy = page_security_policy(path_view, origins.app, origins.public_origin);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
  // Only after the response is finished, and only for a file actually served.
  if (file && origins.served) origins.served(path_view);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, std::string app_origin,
                           std::string public_origin,
                           std::function<void(std::string_view path)> served) {
  const std::string scheme(build::kAssetScheme);
  // WebKit owns the record from release on and deletes it through the destroy notify. The
  // capture-free lambdas convert to the plain function pointers the C API takes.
  auto origins = std::make_unique<Origins>(
      Origins{std::move(app_origin), std::move(public_origin), std::move(served)});
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        answer(request, *static_cast<const Origins*>(data));
      },
      origins.release(), [](gpointer data) { delete static_cast<Origins*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace kx::host::gtk
