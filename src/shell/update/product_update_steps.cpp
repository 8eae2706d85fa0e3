#include "shell/update/product_update_steps.h"

#include <utility>

#include "common/build_identity.h"
#include "common/package_kind.h"
#include "korvexa/build_config.h"
#include "updates/curl_http_client.h"
#include "updates/download.h"
#include "updates/install.h"
#include "updates/update_check.h"

namespace kx {

ProductUpdateSteps::ProductUpdateSteps(std::vector<std::string> process_args)
    : process_args_(std::move(process_args)) {}

Result<std::optional<updates::UpdateOffer>> ProductUpdateSteps::check() {
  // Made afresh for every check: nothing of an earlier check is kept.
  auto updater = updates::create_product_updater(process_args_);
  if (!updater) return fail(updater.error());
  updates::CurlHttpClient http;
  return updates::check_for_update(*updater, http);
}

Result<updates::Package> ProductUpdateSteps::download(const updates::UpdateOffer& offer) {
  updates::CurlHttpClient http;
  return updates::download_update(offer, http, updates::download_folder());
}

Result<void> ProductUpdateSteps::install(const updates::UpdateOffer& offer,
                                         std::span<const std::uint8_t> package) {
  // This build installs in place; the flow restarts the shell afterwards.
  return updates::install_update(offer, package, updates::platform_install_hooks());
}

std::optional<UpdateFlow> product_update_flow(host::Host& host, UpdateSteps& steps) {
  if (!build::package_kind_updates_itself(build::package_kind())) return std::nullopt;
  return UpdateFlow{.host = host,
                    .steps = steps,
                    .guard = process_check_guard(),
                    .running_version = std::string(build::version())};
}

}  // namespace kx
