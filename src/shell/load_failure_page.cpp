/*
 * Turns a failed page load into a built-in start-page address that carries a failure card, and
 * reads such addresses back. failure_card picks the card from the failure kind, the request method
 * and whether the failed URL is an in-app place. failure_page_address encodes the card as "failed"
 * and, for repeatable requests, the place as "to". card_on_screen parses these parameters back and
 * checks the place again.
 */
#include "shell/load_failure_page.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "host/builtin_page_address.h"
#include "shell/page/in_app_path.h"

namespace kx::shell {
namespace {

// The names the built-in page reads from its "failed" parameter.
std::string_view card_name(FailureCard card) {
  // Other, and any value outside the listed cases, maps to "other".
  switch (card) {
    case FailureCard::Connection:
      return "connection";
    case FailureCard::FormNotSent:
      return "form";
    case FailureCard::Certificate:
      return "certificate";
    case FailureCard::Other:
      break;
  }
  return "other";
}

// The pairs of a form-encoded query, decoded.
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query) {
  // '+' becomes a space before percent-decoding, so an encoded plus survives. For example,
  // "a+b%2B" decodes to "a b+".
  const auto decode = [](std::string_view text) {
    std::string plus(text);
    for (char& c : plus) {
      if (c == '+') c = ' ';
    }
    return url::percent_decode(plus);
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    // find gives npos when there is no '&', and the min clamps it so the last pair runs to the
    // end.
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    // A pair without '=' becomes a name with an empty value: "x" gives ("x", "").
    const std::size_t eq = std::min(pair.find('='), pair.size());
    // Empty pairs, such as those between "&&", are skipped.
    if (!pair.empty()) {
      pairs.emplace_back(decode(pair.substr(0, eq)),
                         decode(pair.substr(std::min(eq + 1, pair.size()))));
    }
    // The +1 skips the '&'. The clamp empties the query after the last pair, which ends the loop.
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  return pairs;
}

}  // namespace

bool may_repeat(std::string_view method) {
  // Methods are case-sensitive; WebKit reports them as sent.
  return method == "GET" || method == "HEAD";
}

std::optional<std::string> failed_place(std::string_view failed_url, const url::Url& base) {
  const auto u = url::parse(failed_url);
  if (!u || !url::origin_of(*u).same_origin(url::origin_of(base))) return std::nullopt;
  std::string place = u->pathname();
  if (u->query) place += "?" + *u->query;
  place += u->hash();
  // Checked as it stands, not trimmed: the place is given back as it came.
  auto checked = check_in_app_path(place);
  // A place is rejected both when the check fails and when the check would change its text.
  if (!checked || *checked != place) return std::nullopt;
  return place;
}

// The method is checked before the place. A POST that lost its connection is therefore FormNotSent
// even when its URL is on another origin.
FailureCard failure_card(const host::LoadFailure& failure, const url::Url& base) {
  switch (failure.kind) {
    case host::LoadFailure::Kind::Certificate:
      return FailureCard::Certificate;
    case host::LoadFailure::Kind::Connection:
      if (!may_repeat(failure.method)) return FailureCard::FormNotSent;
      if (!failed_place(failure.url, base)) return FailureCard::Other;
      return FailureCard::Connection;
    case host::LoadFailure::Kind::Other:
      break;
  }
  return FailureCard::Other;
}

std::string failure_page_address(const host::LoadFailure& failure, const url::Url& base) {
  const FailureCard card = failure_card(failure, base);
  std::vector<std::pair<std::string, std::string>> query{{"failed", std::string(card_name(card))}};
  // A place the page may go back to only where that repeats nothing unasked.
  const bool repeatable = may_repeat(failure.method);
  // "to" needs both an in-app place and a repeatable method, so a certificate failure on a GET to
  // the application also carries its place.
  if (auto place = failed_place(failure.url, base); place && repeatable) {
    query.emplace_back("to", std::move(*place));
  }
  return host::start_page_address(url::form_urlencode(query));
}

// Only the start page of the built-in pages with a query can be a card.
std::optional<CardOnScreen> card_on_screen(std::string_view address) {
  const auto u = url::parse(address);
  if (!u || !host::is_builtin_page(*u) || u->pathname() != host::kStartPagePath || !u->query) {
    return std::nullopt;
  }
  bool card = false;
  std::optional<std::string> place;
  for (auto& [name, value] : query_pairs(*u->query)) {
    // Any "failed" parameter marks a card, whatever its value.
    if (name == "failed") card = true;
    // The first "to", as the page reads it.
    if (name == "to" && !place) place = std::move(value);
  }
  if (!card) return std::nullopt;
  if (place) {
    const auto checked = check_in_app_path(*place);
    // A place that fails the check is dropped, but the card is still reported, with no place.
    if (!checked || *checked != *place) place.reset();
  }
  return CardOnScreen{.place = std::move(place)};
}

}  // namespace kx::shell
