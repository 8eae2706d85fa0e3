#pragma once

// How fast a window's pages may call the host's commands.
//
// A page calling a command in a loop would otherwise flood the desktop (2000
// notifications in a few seconds) and run into limits of the services below,
// whose refusals mean nothing to the page. Each window has a bucket per command
// (gesture_budget.h's kind): a burst, then a steady pace; a call that finds
// its bucket empty is refused at once, with our own text, before anything runs.
// Only calls the access policy admitted spend: refused ones never reach a
// service.

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "common/result.h"
#include "host/rules/gesture_budget.h"

namespace kx::host {

struct CommandBudget {
  std::map<std::string, Bucket, std::less<>> buckets;  // by command name
};

// The allowance of `command`: notifications a few at once, then one a second;
// a print dialog a few times, then one every few seconds; title, badge and
// the drag-region commands at the pace of a busy page or a user's hand.
Allowance command_allowance(std::string_view command);

// Whether a call of `command` at `now` may run; spends a token when it may.
bool admit_command(CommandBudget& budget, std::string_view command, std::chrono::milliseconds now);

// What the page's promise is rejected with when a call was over the limit.
Error command_rate_refusal(std::string_view command);

}  // namespace kx::host
