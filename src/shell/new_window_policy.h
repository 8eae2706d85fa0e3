#pragma once

// What happens when a page asks for a new window. The shell never opens a
// second application window: only documents the application generated in
// memory (blob: addresses of its own origin, such as a print preview) get the
// web view's own pop-up;
// web, mail and telephone addresses, the application's own pages included, go
// to the desktop; everything else is dropped.

#include "host/host.h"
#include "url/url.h"

namespace kx {

struct NewWindowDecision {
  bool allow = false;            // let the web view open its own pop-up
  bool open_externally = false;  // hand the URL to the system opener
  bool operator==(const NewWindowDecision&) const = default;
};

NewWindowDecision decide_new_window(const url::Url& url, const url::Url& base);

// The handler the main window's web view calls for each new-window request.
// Holds its own copy of the base URL; main thread.
class NewWindowHandler {
 public:
  NewWindowHandler(host::Host& host, url::Url base) : host_(&host), base_(std::move(base)) {}
  bool operator()(const url::Url& url) const;

 private:
  host::Host* host_;
  url::Url base_;
};

}  // namespace kx
