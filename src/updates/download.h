#pragma once

#include <cstdint>
#include <vector>

#include "common/result.h"
#include "updates/http_client.h"
#include "updates/update_offer.h"

namespace kx::updates {

// Fetches the offered package whole into memory and returns it only after its
// signature has been verified against the release key. Blocks.
Result<std::vector<std::uint8_t>> download_update(const UpdateOffer& offer, HttpClient& http);

}  // namespace kx::updates
