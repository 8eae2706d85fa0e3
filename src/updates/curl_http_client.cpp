#include "updates/curl_http_client.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updates/body_buffer.h"
#include "updates/body_file.h"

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

// The body sink for one transfer: keeps the body of a 2xx answer within the
// request's size limit and the answer's own Content-Length.
struct BodySink {
  CURL* handle = nullptr;
  std::uint64_t limit = 0;
  std::optional<std::uint64_t> announced;  // the current answer's Content-Length
  bool started = false;
  std::optional<BodyBuffer> body;  // set for a 2xx answer once its body starts
  int body_fd = -1;                // when the request writes its body to a file
  std::optional<BodyFile> file;    // set instead of `body` then
  std::optional<std::string> refusal;
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The Content-Length is read from the headers here rather than asked of
// libcurl, which forgets it when the answer is chunked as well: such a body
// must not be longer than announced either. Several lengths: the smallest
// counts; one that is not a number: no body can match it.
size_t read_header(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (sink->started) return n;  // trailers
  if (line.starts_with("HTTP/")) {
    sink->announced.reset();  // a new answer: after a redirect or an interim 1xx
    return n;
  }
  constexpr std::string_view kName = "content-length:";
  if (line.size() < kName.size() || !equal_ignoring_case(line.substr(0, kName.size()), kName)) {
    return n;
  }
  std::string_view value = line.substr(kName.size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                            value.back() == '\n')) {
    value.remove_suffix(1);
  }
  std::uint64_t length = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size()) length = 0;
  sink->announced = sink->announced ? std::min(*sink->announced, length) : length;
  return n;
}

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  try {
    if (!sink->started) {
      sink->started = true;
      long status = 0;
      curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200 && status <= 299 && sink->body_fd >= 0) {
        auto file = BodyFile::create(sink->body_fd, sink->limit, sink->announced);
        if (!file) {
          sink->refusal = file.error();
          return CURL_WRITEFUNC_ERROR;
        }
        sink->file.emplace(*file);
      } else if (status >= 200 && status <= 299) {
        auto body = BodyBuffer::create(sink->limit, sink->announced);
        if (!body) {
          sink->refusal = body.error();
          return CURL_WRITEFUNC_ERROR;
        }
        sink->body.emplace(std::move(*body));
      }
    }
    const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(data), n};
    if (sink->file) {
      auto appended = sink->file->append(bytes);
      if (!appended) {
        sink->refusal = appended.error();
        return CURL_WRITEFUNC_ERROR;
      }
    } else if (sink->body) {
      auto appended = sink->body->append(bytes);
      if (!appended) {
        sink->refusal = appended.error();
        return CURL_WRITEFUNC_ERROR;
      }
    }
    return n;
  } catch (const std::exception&) {
    // Nothing may unwind through libcurl; the error return aborts the transfer.
    sink->refusal = "not enough memory for the answer";
    return CURL_WRITEFUNC_ERROR;
  }
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, UrlDeleter>;
struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

// Holds every connection and every request of a transfer, redirects included,
// to the request's scope. libcurl follows redirects itself; its address of
// the moment is read before it opens a connection and again before it sends
// a request (a reused connection opens none), by its own URL parser (what it
// will connect to) and by ours.
struct ScopeGuard {
  CURL* handle = nullptr;
  const RequestScope* scope = nullptr;
  std::optional<std::string> refusal;

  bool admits_current_url() {
    if (refusal) return false;
    char* current = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK || !current) {
      refusal = "the address of a redirect could not be read";
      return false;
    }
    CurlUrl parsed(curl_url());
    CurlText scheme, host, port;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, current, 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_PORT, &port.text, CURLU_DEFAULT_PORT) != CURLUE_OK) {
      refusal = std::string("not a URL: ") + current;
      return false;
    }
    std::uint16_t port_number = 0;
    const std::string_view port_text(port.text);
    auto [end, ec] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port_number);
    if (ec != std::errc() || end != port_text.data() + port_text.size()) {
      refusal = std::string("not a port: ") + current;
      return false;
    }
    auto theirs = check_target({scheme.text, host.text, port_number}, *scope);
    if (!theirs) {
      refusal = std::string(current) + " refused: " + theirs.error();
      return false;
    }
    if (auto ours = check_url(current, *scope); !ours) {
      refusal = ours.error();
      return false;
    }
    return true;
  }
};

curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* guard = static_cast<ScopeGuard*>(user);
  if (!guard->admits_current_url()) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int before_request(void* user, char*, char*, int, int) {
  auto* guard = static_cast<ScopeGuard*>(user);
  return guard->admits_current_url() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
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

  if (auto allowed = check_url(request.url, request.scope); !allowed) {
    return fail("request refused: " + allowed.error());
  }
  ScopeGuard guard{h, &request.scope, std::nullopt};

  BodySink sink;
  sink.handle = h;
  sink.limit = request.limits.max_body_bytes;
  sink.body_fd = request.body_fd;
  char error_text[CURL_ERROR_SIZE] = {};
  const char* protocols = request.scope.allow_plain_http ? "http,https" : "https";
  const std::string user_agent = update_user_agent();
  const auto& t = request.transfer;

  bool ok =
      set(h, CURLOPT_URL, request.url.c_str()) && set(h, CURLOPT_HTTPGET, 1L) &&
      set(h, CURLOPT_PROTOCOLS_STR, protocols) && set(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols) &&
      set(h, CURLOPT_FOLLOWLOCATION, 1L) && set(h, CURLOPT_MAXREDIRS, 10L) &&
      set(h, CURLOPT_OPENSOCKETFUNCTION, &open_socket) &&
      set(h, CURLOPT_OPENSOCKETDATA, static_cast<void*>(&guard)) &&
      set(h, CURLOPT_PREREQFUNCTION, &before_request) &&
      set(h, CURLOPT_PREREQDATA, static_cast<void*>(&guard)) &&
      set(h, CURLOPT_USERAGENT, user_agent.c_str()) && set(h, CURLOPT_HTTPHEADER, headers.get()) &&
      set(h, CURLOPT_NOSIGNAL, 1L) && set(h, CURLOPT_ERRORBUFFER, error_text) &&
      set(h, CURLOPT_WRITEFUNCTION, &write_body) && set(h, CURLOPT_HEADERFUNCTION, &read_header) &&
      set(h, CURLOPT_HEADERDATA, static_cast<void*>(&sink)) &&
      set(h, CURLOPT_WRITEDATA, static_cast<void*>(&sink)) &&
      set(h, CURLOPT_SSL_VERIFYPEER, t.accept_invalid_certs ? 0L : 1L) &&
      set(h, CURLOPT_SSL_VERIFYHOST, t.accept_invalid_hostnames ? 0L : 2L) &&
      set(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connect_timeout.count())) &&
      set(h, CURLOPT_LOW_SPEED_LIMIT, 1L) &&
      set(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(t.stall_timeout.count())) &&
      set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limits.time_limit.count())) &&
      // Refuses an announced length before any of the body arrives;
      // the sink holds unannounced bodies to the same limit.
      set(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.limits.max_body_bytes));
  if (!ok) return fail("libcurl refused a transfer option");

  const auto started = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(h);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  if (guard.refusal) return fail("request to " + request.url + " refused: " + *guard.refusal);
  if (sink.refusal) return fail("request to " + request.url + " refused: " + *sink.refusal);
  if (code != CURLE_OK) {
    std::string detail = error_text[0] ? error_text : curl_easy_strerror(code);
    const auto limit = request.limits.time_limit;
    if (code == CURLE_FILESIZE_EXCEEDED) {
      detail = "the answer announces more than the " +
               std::to_string(request.limits.max_body_bytes) + " bytes allowed";
    } else if (code == CURLE_OPERATION_TIMEDOUT && limit.count() > 0 &&
               elapsed + std::chrono::milliseconds(50) >= limit) {
      // Only the time limit lets a transfer run this long; a stall or a slow
      // connect ends it sooner. libcurl's clock is not ours: it may call the
      // limit reached a few milliseconds before we count it so.
      detail = "not finished within the time limit of " +
               std::to_string(request.limits.time_limit.count()) + " ms (" + detail + ")";
    }
    return fail("request to " + request.url + " failed: " + detail);
  }
  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  if (response.status >= 200 && response.status <= 299 && sink.body) {
    auto body = std::move(*sink.body).take();
    if (!body) return fail("request to " + request.url + " failed: " + body.error());
    response.body = std::move(*body);
  }
  return response;
}

}  // namespace kx::updates
