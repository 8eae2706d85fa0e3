#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "updates/updater_identity.h"
#include "url/url.h"

namespace kx::updates {

// Replaces the placeholders of an endpoint template: first every percent-encoded
// form ("%7B%7Bcurrent_version%7D%7D", ...), then every plain one
// ("{{current_version}}", ...), each list in the order current_version, target,
// arch, bundle_type.
std::string fill_endpoint_template(std::string text, const UpdaterIdentity& identity);

// The URL to request for a configured endpoint.
Result<url::Url> endpoint_url(const url::Url& configured, const UpdaterIdentity& identity);

}  // namespace kx::updates
