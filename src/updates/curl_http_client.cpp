#include "updates/curl_http_client.h"

#include <curl/curl.h>

#include <exception>
#include <memory>

namespace kx::updates {
namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// The body sink for one transfer: keeps the body of a 2xx answer in one
// buffer, sized from Content-Length when the server gives it, so the package
// is never copied while it arrives.
struct BodySink {
  CURL* handle = nullptr;
  std::vector<std::uint8_t> body;
  bool started = false;
  bool keep = false;
  bool out_of_memory = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  try {
    if (!sink->started) {
      sink->started = true;
      long status = 0;
      curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
      sink->keep = status >= 200 && status <= 299;
      curl_off_t length = -1;
      if (sink->keep &&
          curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
              CURLE_OK &&
          length > 0) {
        sink->body.reserve(static_cast<size_t>(length));
      }
    }
    if (sink->keep) sink->body.insert(sink->body.end(), data, data + n);
    return n;
  } catch (const std::exception&) {
    // Nothing may unwind through libcurl; the error return aborts the transfer.
    sink->out_of_memory = true;
    return CURL_WRITEFUNC_ERROR;
  }
}

template <class T>
bool set(CURL* h, CURLoption option, T value) {
  return curl_easy_setopt(h, option, value) == CURLE_OK;
}

// curl_global_init must not race with itself; a function-local static runs it
// once per process.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace

Result<HttpResponse> CurlHttpClient::get(const HttpRequest& request) {
  if (!curl_ready()) return fail("libcurl could not be initialised");
  EasyHandle easy(curl_easy_init());
  if (!easy) return fail("libcurl could not create a transfer");
  CURL* h = easy.get();

  HeaderList headers;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
    if (!appended) return fail("out of memory building request headers");
    (void)headers.release();
    headers.reset(appended);
  }

  BodySink sink;
  sink.handle = h;
  char error_text[CURL_ERROR_SIZE] = {};
  const char* protocols = request.allow_plain_http ? "http,https" : "https";
  const std::string user_agent = update_user_agent();
  const auto& t = request.transfer;

  bool ok = set(h, CURLOPT_URL, request.url.c_str()) && set(h, CURLOPT_HTTPGET, 1L) &&
            set(h, CURLOPT_PROTOCOLS_STR, protocols) &&
            set(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols) && set(h, CURLOPT_FOLLOWLOCATION, 1L) &&
            set(h, CURLOPT_MAXREDIRS, 10L) && set(h, CURLOPT_USERAGENT, user_agent.c_str()) &&
            set(h, CURLOPT_HTTPHEADER, headers.get()) && set(h, CURLOPT_NOSIGNAL, 1L) &&
            set(h, CURLOPT_ERRORBUFFER, error_text) && set(h, CURLOPT_WRITEFUNCTION, &write_body) &&
            set(h, CURLOPT_WRITEDATA, static_cast<void*>(&sink)) &&
            set(h, CURLOPT_SSL_VERIFYPEER, t.accept_invalid_certs ? 0L : 1L) &&
            set(h, CURLOPT_SSL_VERIFYHOST, t.accept_invalid_hostnames ? 0L : 2L) &&
            set(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connect_timeout.count())) &&
            set(h, CURLOPT_LOW_SPEED_LIMIT, 1L) &&
            set(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(t.stall_timeout.count()));
  if (!ok) return fail("libcurl refused a transfer option");

  CURLcode code = curl_easy_perform(h);
  if (sink.out_of_memory) return fail("not enough memory for the answer of " + request.url);
  if (code != CURLE_OK) {
    std::string detail = error_text[0] ? error_text : curl_easy_strerror(code);
    return fail("request to " + request.url + " failed: " + detail);
  }
  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  if (response.status >= 200 && response.status <= 299) response.body = std::move(sink.body);
  return response;
}

}  // namespace kx::updates
