/*
 * Runs a decoded host command against the host and answers the page through the reply callback.
 * run_host_command decodes first and replies with the error when decoding fails; otherwise
 * std::visit picks the handler for the argument type. Notify takes the next id under the counter's
 * lock, then stores the click path under the pending paths' lock. It replies only once the host
 * reports the outcome; the other three commands reply at once.
 */
#include "shell/page/host_commands.h"

#include <string>
#include <utility>
#include <variant>

#include "shell/page/host_command_args.h"
#include "shell/page/notification_rules.h"
#include "shell/page/text_tidy.h"

namespace kx::shell {
namespace {

const std::string kNull = "null";

template <class... Fns>
struct Handlers : Fns... {
  using Fns::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17).
template <class... Fns>
Handlers(Fns...) -> Handlers<Fns...>;

void notify(host::Host& host, AppState& state, const NotifyArgs& args, host::CommandReply reply) {
  // The two locks are taken one after the other, never together.
  const std::int32_t id = state.notification_counter.with([](std::int32_t& last) {
    last = next_notification_id(last);
    return last;
  });
  if (args.path) {
    // A path that fails the in-app path check is not stored, and the notification still goes out.
    state.pending_notification_paths.with(
        [&](auto& pending) { remember_path(pending, id, *args.path); });
  }
  NotificationText text = notification_text(args.title, args.body);
  host::Notification n{.id = id, .title = std::move(text.title), .body = std::move(text.body)};
  // reply is moved into the callback, which settles the page's promise with the host's error or
  // with "null".
  host.notify(n, [reply = std::move(reply)](Result<void> shown) {
    if (!shown) return reply(Error{shown.error()});
    reply(kNull);
  });
}

}  // namespace

void run_host_command(host::Host& host, AppState& state, const host::CommandCall& call,
                      host::CommandReply reply) {
  Result<HostCommand> command = decode_host_command(call.name, call.args_json);
  if (!command) return reply(Error{command.error()});
  // One handler per command type: a type without one does not compile.
  std::visit(Handlers{
                 [&](const NotifyArgs& args) { notify(host, state, args, std::move(reply)); },
                 [&](const PrintArgs&) {
                   host.print(call.window);
                   reply(kNull);
                 },
                 [&](const SetBadgeArgs& args) {
                   host.set_badge(call.window, args.count);
                   reply(kNull);
                 },
                 [&](const SetTitleArgs& args) {
                   host.set_title(call.window, window_title_for(args.title));
                   reply(kNull);
                 },
             },
             *command);
}

}  // namespace kx::shell
