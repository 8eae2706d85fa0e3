/*
 * Starts a product update check as a task handed to host.spawn and returns without waiting for it.
 */
#include "lib/manual_update_check.h"

#include "updates/curl_http_client.h"
#include "updates/update_check.h"

namespace kx {

void start_manual_update_check(host::Host& host) {
  host.spawn([] {
    auto updater = updates::create_product_updater({});
    // Without an updater the task ends before any request is made.
    if (!updater) return;
    updates::CurlHttpClient http;
    [[maybe_unused]] const auto outcome = updates::check_for_update(*updater, http);
  });
}

}  // namespace kx
