#pragma once

// The update steps of the shipped shell: the update server of the build's
// configuration over HTTPS, the release key, and this build's install step.

#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "shell/update/update_flow.h"

namespace kx::shell {

class ProductUpdateSteps final : public UpdateSteps {
 public:
  Result<std::optional<updates::UpdateOffer>> check() override;
  Result<updates::Package> download(const updates::UpdateOffer& offer) override;
  Result<host::RestartTrial> install(const updates::UpdateOffer& offer,
                                     std::span<const std::uint8_t> package) override;
  bool failed_before(std::span<const std::uint8_t> package) override;
  std::optional<std::string> after_start() override;
};

// The update flow of this build over `steps`, or none when its package kind
// does not install updates itself (a Debian package is updated through its
// archive; a developer build not at all): such a build starts no update
// thread and offers no update check.
std::optional<UpdateFlow> product_update_flow(host::Host& host, UpdateSteps& steps);

}  // namespace kx::shell
