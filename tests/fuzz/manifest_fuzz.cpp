// The update server's answer as the product's update check reads it. A
// manifest that is accepted once is accepted again, with the same offer, when
// the server sends it again written anew.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "updates/update_check.h"

namespace {

using kx::Result;
using kx::updates::HttpClient;
using kx::updates::HttpRequest;
using kx::updates::HttpResponse;
using kx::updates::UpdateOffer;

// Answers every request with status 200 and the given body.
class OneAnswer final : public HttpClient {
 public:
  explicit OneAnswer(std::vector<std::uint8_t> body) : body_(std::move(body)) {}
  Result<HttpResponse> get(const HttpRequest&) override { return HttpResponse{200, body_}; }

 private:
  std::vector<std::uint8_t> body_;
};

const kx::updates::Updater& product_updater() {
  static const kx::updates::Updater updater = [] {
    auto made = kx::updates::create_product_updater();
    KX_FUZZ_CHECK(made.ok());
    return std::move(made).value();
  }();
  return updater;
}

Result<std::optional<UpdateOffer>> check(std::vector<std::uint8_t> body) {
  OneAnswer http(std::move(body));
  return kx::updates::check_for_update(product_updater(), http);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto first = check(std::vector<std::uint8_t>(data, data + size));
  if (!first || !*first) return 0;
  const UpdateOffer& offer = **first;

  // What a server that stores the manifest it was given and sends it back
  // again would send: the same JSON, written anew.
  const auto parsed = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  KX_FUZZ_CHECK(!parsed.is_discarded());
  const std::string kept = parsed.dump();
  auto again = check(std::vector<std::uint8_t>(kept.begin(), kept.end()));
  KX_FUZZ_CHECK(again.ok() && again->has_value());
  const UpdateOffer& second = **again;
  KX_FUZZ_CHECK(second.version == offer.version);
  KX_FUZZ_CHECK(second.download_url == offer.download_url);
  KX_FUZZ_CHECK(second.signature == offer.signature);
  KX_FUZZ_CHECK(second.notes == offer.notes);
  KX_FUZZ_CHECK(second.pub_date == offer.pub_date);
  return 0;
}
