#pragma once

#include <filesystem>

#include "common/result.h"
#include "updates/http_client.h"
#include "updates/package.h"
#include "updates/update_offer.h"

namespace kx::updates {

// Fetches the offered package into a file without a name on `folder`'s file
// system (private_folder.h), never holding it in memory, and returns it mapped
// only after its signature has been verified against the release key. A failed
// or refused download leaves nothing on disk. Blocks.
Result<Package> download_update(const UpdateOffer& offer, HttpClient& http,
                                const std::filesystem::path& folder);

}  // namespace kx::updates
