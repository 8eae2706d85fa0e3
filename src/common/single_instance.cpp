/*
 * Shared steps of handing a start over: a bounded D-Bus query for an existing owner, the argument
 * vector with "--" after the program path, its removal on the receiving side, and the choice of
 * activation token.
 */
#include "common/single_instance.h"

#include "common/gobject_ptr.h"

namespace kx {
namespace {

// application_argv() inserts this marker and handed_over_args() skips it, so both must use the
// same text.
constexpr const char* kEndOfOptions = "--";

}  // namespace

bool shell_owns_name(GDBusConnection* bus, const std::string& app_id) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", app_id.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr));
  // A failed or timed-out call (2000 ms) counts as no owner, so this start carries on as the
  // shell.
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

std::vector<char*> application_argv(int argc, char** argv) {
  std::vector<char*> out;
  out.push_back(argc > 0 ? argv[0] : const_cast<char*>("korvexa"));
  out.push_back(const_cast<char*>(kEndOfOptions));
  for (int i = 1; i < argc; ++i) out.push_back(argv[i]);
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> handed_over_args(int argc, char* const* argv) {
  int first = 1;
  // Only one leading "--" is dropped, so a user's own "--" survives: {prog, "--", "--", "x"}
  // yields {"--", "x"}.
  if (first < argc && g_strcmp0(argv[first], kEndOfOptions) == 0) ++first;
  std::vector<std::string> args;
  for (int i = first; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::optional<std::string> activation_token(const char* preferred, const char* other) {
  // Goes out as a D-Bus string and into a Wayland request: valid UTF-8 only.
  for (const char* value : {preferred, other})
    if (value && *value && g_utf8_validate(value, -1, nullptr)) return std::string(value);
  return std::nullopt;
}

}  // namespace kx
