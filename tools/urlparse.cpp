// urlparse: parses URLs read from standard input, one per line, and writes one JSON
// object per line with the URL's API getter values.
//
//   http://127.1/                                  a line without a base
//   {"input": "a\tb", "base": "http://x/"}          a JSON line (for tabs, line feeds, bases)

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "url/internal.h"
#include "url/url.h"

namespace {

using Json = nlohmann::ordered_json;

// Reads standard input line by line, turns each line into an input string with an optional base,
// and writes one single-line JSON object per line. The base is parsed first, and the input is then
// parsed against it. A line that cannot be read as a request produces an "error" object. A URL
// that fails to parse produces "failure": true next to the echoed input and base.
struct Request {
  std::string input;
  std::optional<std::string> base;
};

kx::Result<Request> read_request(const std::string& line) {
  if (!kx::url::detail::is_valid_utf8(line)) return kx::fail("line is not valid UTF-8");
  // An empty line, or one not starting with '{', becomes the input as written with no base, so an
  // input that begins with '{' must be wrapped in a JSON line.
  if (line.empty() || line.front() != '{') return Request{line, std::nullopt};

  // With exceptions disabled, malformed JSON comes back as a discarded value instead of throwing.
  const Json object = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded()) return kx::fail("line is not valid JSON");
  if (!object.is_object()) return kx::fail("JSON line is not an object");
  const auto input = object.find("input");
  if (input == object.end() || !input->is_string()) {
    return kx::fail("JSON line has no string \"input\"");
  }
  Request request{input->get<std::string>(), std::nullopt};
  const auto base = object.find("base");
  // A null "base" is treated the same as a missing one.
  if (base != object.end() && !base->is_null()) {
    if (!base->is_string()) return kx::fail("\"base\" is neither a string nor null");
    request.base = base->get<std::string>();
  }
  return request;
}

Json describe(const Request& request) {
  Json out;
  out["input"] = request.input;
  out["base"] = request.base ? Json(*request.base) : Json(nullptr);

  std::optional<kx::url::Url> base;
  if (request.base) {
    auto parsed_base = kx::url::parse(*request.base);
    // If the base does not parse, the input is never parsed and the whole line reports failure.
    if (!parsed_base) {
      out["failure"] = true;
      return out;
    }
    base = std::move(*parsed_base);
  }
  const auto url = kx::url::parse(request.input, base ? &*base : nullptr);
  if (!url) {
    out["failure"] = true;
    return out;
  }
  out["href"] = url->href();
  out["origin"] = kx::url::origin_of(*url).serialize();
  out["protocol"] = url->protocol();
  out["username"] = url->username;
  out["password"] = url->password;
  out["host"] = url->host_port();
  out["hostname"] = url->hostname();
  out["port"] = url->port_text();
  out["pathname"] = url->pathname();
  out["search"] = url->search();
  out["hash"] = url->hash();
  return out;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto request = read_request(line);
    const Json out = request ? describe(*request) : Json{{"error", request.error()}};
    // An indent of -1 keeps each object on one line, and the replace handler keeps invalid UTF-8
    // from throwing. The flush lets a piped reader see each result before the next line is sent.
    std::cout << out.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
  }
  return 0;
}
