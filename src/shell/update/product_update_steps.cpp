/*
 * Carries out the shipped build's update steps on the updates library. check builds a fresh
 * updater and HTTP client, and download fetches the offered package with the download folder as
 * its target. install installs the package in place and turns the result into a restart trial.
 * failed_before and after_start read the state folder of this app id, where install records
 * packages that could not start. product_update_flow wraps these steps in a flow only for package
 * kinds that update themselves.
 */
#include "shell/update/product_update_steps.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "common/build_identity.h"
#include "common/package_kind.h"
#include "korvexa/build_config.h"
#include "updates/bundle_install.h"
#include "updates/curl_http_client.h"
#include "updates/download.h"
#include "updates/install.h"
#include "updates/package_digest.h"
#include "updates/rollback/bundle_folders.h"
#include "updates/rollback/update_trial.h"
#include "updates/update_check.h"

namespace kx::shell {

Result<std::optional<updates::UpdateOffer>> ProductUpdateSteps::check() {
  // Made afresh for every check: nothing of an earlier check is kept.
  auto updater = updates::create_product_updater();
  // When the updater cannot be built, its error ends the check before any HTTP client is made.
  if (!updater) return fail(updater.error());
  updates::CurlHttpClient http;
  return updates::check_for_update(*updater, http);
}

Result<updates::Package> ProductUpdateSteps::download(const updates::UpdateOffer& offer) {
  updates::CurlHttpClient http;
  return updates::download_update(offer, http, updates::download_folder());
}

Result<host::RestartTrial> ProductUpdateSteps::install(const updates::UpdateOffer& offer,
                                                       std::span<const std::uint8_t> package) {
  // This build installs in place, keeping the old bundle until the new one
  // has started; the flow restarts the shell on that trial.
  auto installed = updates::install_update(offer, package, updates::platform_install_hooks());
  if (!installed) {
    // An error starting with the unstartable-bundle marker records the package's digest as failed,
    // so failed_before returns true for the same bytes later. A failure to write that record is
    // ignored, and the install error is returned either way.
    if (installed.error().starts_with(updates::kUnstartableBundle)) {
      (void)updates::remember_failed_update(updates::state_folder(build::kAppId),
                                            updates::package_digest(package));
    }
    return fail(installed.error());
  }
  // With an empty kept name the trial is returned default, without a record or a kept lock.
  if (installed->trial.kept_name.empty()) return host::RestartTrial{};
  // The kept lock moves into a shared_ptr, so copies of the trial share one descriptor.
  return host::RestartTrial{
      .record = updates::encode_trial(installed->trial),
      .kept_lock = std::make_shared<UniqueFd>(std::move(installed->kept_lock)),
  };
}

bool ProductUpdateSteps::failed_before(std::span<const std::uint8_t> package) {
  const auto failed = updates::failed_updates(updates::state_folder(build::kAppId));
  // The digest of these bytes is compared with each recorded one. With no records the result is
  // false.
  return std::find(failed.begin(), failed.end(), updates::package_digest(package)) != failed.end();
}

std::optional<std::string> ProductUpdateSteps::after_start() {
  // An old bundle its watcher still holds is passed by (bundle_folders.h).
  if (auto folder = updates::bundle_folder_of(updates::platform_install_hooks().executable)) {
    updates::remove_bundle_leftovers(*folder);
  }
  return updates::take_rollback_notice(updates::state_folder(build::kAppId));
}

std::optional<UpdateFlow> product_update_flow(host::Host& host, UpdateSteps& steps) {
  if (!build::package_kind_updates_itself(build::package_kind())) return std::nullopt;
  return UpdateFlow{.host = host,
                    .steps = steps,
                    .guard = process_check_guard(),
                    .running_version = std::string(build::version())};
}

}  // namespace kx::shell
