#pragma once

// Which documents may load in a web view's top frame, decided before the
// request for them is sent.
//
// WebKit names the frame of a navigation only when its response arrives, and by
// then a foreign server has had the request: a one-time link is spent, a form
// is submitted. A content rule list is checked before the request leaves and
// knows whether the load is the top frame's, so the top frame is kept to the
// application and the built-in pages while frames the application embeds load
// from anywhere. What the list blocks is put to the navigation handler after
// all (see web_policy.cpp).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace kx::host {

// The URL prefixes a top-frame document may start with: each origin followed by
// "/" (so that neither another port nor a longer host name can pass); about:
// and data:, which carry no request to anybody; and blob: documents that pages
// of those origins made ("blob:" + origin + "/"). `origins` are origin
// serialisations such as "https://app.korvexa.nl".
std::vector<std::string> top_frame_prefixes(std::span<const std::string_view> origins);

// The content rule list (WebKit's JSON) that blocks every top-frame document
// load whose URL does not start with one of top_frame_prefixes(origins).
std::string top_frame_rule_list(std::span<const std::string_view> origins);

// The same decision for one URL, where the rule list cannot be had.
bool top_frame_admits(const url::Url& u, std::span<const std::string_view> origins);

// What the top frame of a pop-up may show: blob: documents that pages of
// `origins` made, and nothing else. A pop-up is no second application window:
// the application's own pages, the built-in pages and every other address stay
// out of it (the pop-up shares the list above with its opener, so this is
// decided when the response comes).
bool popup_admits(const url::Url& u, std::span<const std::string_view> origins);

// A url-filter expression that matches `text` literally: every character with
// a meaning in WebKit's regular-expression subset is escaped.
std::string url_filter_literal(std::string_view text);

}  // namespace kx::host
