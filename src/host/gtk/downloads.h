#pragma once

// Where the downloads of WebKit web views are saved, and how they are reported.
//
// WebKit left to itself saves a download under the name the response gives it,
// and when a file of that name is there already, the download fails and WebKit
// deletes that file (or the link of that name). So the host decides every
// destination itself: the web view writes into a private folder inside the
// user's download folder, and only a complete download moves out of it, under a
// name that nothing has (download_staging.h).

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "host/host.h"

namespace kx::host::gtk {

using DownloadReporter = std::function<void(const DownloadEvent&)>;
// Whether a download of `uri` that a view started may go on; `referrer` is its
// request's Referer header ("" when none). A refused one is cancelled unseen.
using DownloadGate = std::function<bool(const std::string& uri, const std::string& referrer)>;

// From now on every download of `context` is saved that way; the private
// folders' names carry `app_id`, telling whose a left-over one is, and those a
// killed shell left are removed now. While downloads run longer than a
// second, `app_id`'s launcher entry shows their progress. A download that
// would leave the disk too full (download_rules.h) is stopped. Once per
// context.
void save_downloads_safely(WebKitWebContext* context, std::string app_id);

// The downloads `view` starts pass `gate`, if it is set, and are reported to
// `reporter`, if it is set, for as long as they run.
void watch_downloads(WebKitWebView* view, std::shared_ptr<const DownloadReporter> reporter,
                     std::shared_ptr<const DownloadGate> gate);

}  // namespace kx::host::gtk
