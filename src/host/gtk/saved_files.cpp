/*
 * Hands downloaded files to the desktop, but only while each path still names the exact regular
 * file recorded in its SavedFile identity. open_saved_files opens every path with open_if_same and
 * drops any that fail. A single file with FileAction::Open goes to open_with_default_app, which
 * guesses its type from its content and either launches the default application or falls back to
 * showing it. Any other case goes to show_in_folder, which asks the file manager over D-Bus to
 * reveal the files and opens the first file's folder when there is no bus or the call fails.
 */
#include "host/gtk/saved_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "common/gobject_ptr.h"
#include "common/unique_fd.h"
#include "host/gtk/opener.h"
#include "host/rules/download_rules.h"

namespace kx::host::gtk {
namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr int kFileManagerTimeoutMs = 10000;
// Enough of the file for the desktop to tell its type by its content.
constexpr std::size_t kSniffBytes = 4096;

// The file at `path`, opened without following a link, if it is still the one
// the host wrote.
UniqueFd open_if_same(const SavedFile& file) {
  // O_NOFOLLOW makes a symlink at the path fail to open, and O_NONBLOCK keeps the open from
  // waiting if a FIFO was put there; S_ISREG below then rejects it.
  UniqueFd fd(::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  // Device and inode come from the opened descriptor, not the path, so a file swapped in after the
  // open cannot pass as the one the host wrote.
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)} != file.identity) {
    return UniqueFd();
  }
  return fd;
}

std::string content_type_of(int fd, const std::string& path) {
  std::array<char, kSniffBytes> head{};
  // Reads at offset 0 without moving the descriptor; on failure or an empty file, n <= 0 and the
  // guess rests on the name alone.
  const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
  GCharPtr type(g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(head.data()),
                                     n > 0 ? gsize(n) : 0, nullptr));
  // Empty when GIO guesses nothing; open_with_default_app then treats the file as not executable.
  return type ? type.get() : "";
}

std::string uri_of(const std::string& path) {
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

std::string folder_of(const std::string& path) {
  // "/home/u/a.pdf" gives "/home/u/"; a path without '/' gives npos + 1 == 0, an empty string,
  // which g_filename_to_uri rejects as not absolute, so nothing opens.
  return path.substr(0, path.rfind('/') + 1);
}

// The folder opens in whatever the desktop shows folders with.
void open_folder(const std::string& path, const std::optional<std::string>& token) {
  const std::string uri = uri_of(folder_of(path));
  if (!uri.empty()) open_uri_with_default_handler(uri, token);
}

// The file manager's startup id: the token, when it is text D-Bus can carry.
std::string startup_id_of(const std::optional<std::string>& token) {
  // D-Bus strings must be valid UTF-8, so a token that is not is sent as an empty startup id.
  return token && g_utf8_validate(token->data(), gssize(token->size()), nullptr) ? *token : "";
}

// Carries the first file's path and the token into the asynchronous reply callback, which owns and
// deletes it.
struct FolderCall {
  std::string path;
  std::optional<std::string> token;
};

void show_in_folder(GDBusConnection* bus, const std::vector<SavedFile>& files,
                    const std::optional<std::string>& token) {
  if (files.empty()) return;
  if (!bus) return open_folder(files.front().path, token);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const SavedFile& f : files) {
    const std::string uri = uri_of(f.path);
    // Files whose path cannot become a URI are left out, so the list sent may be empty.
    if (!uri.empty()) g_variant_builder_add(&uris, "s", uri.c_str());
  }
  // Without a file manager on the bus, the folder opens instead.
  g_dbus_connection_call(
      bus, kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems",
      g_variant_new("(ass)", &uris, startup_id_of(token).c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
      kFileManagerTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Taking ownership at once frees the FolderCall on every return path.
        std::unique_ptr<FolderCall> call(static_cast<FolderCall*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
          g_variant_unref(reply);
          return;
        }
        // Any error, including the timeout or no file manager owning the name, falls back to
        // opening the first file's folder.
        g_clear_error(&error);
        open_folder(call->path, call->token);
      },
      new FolderCall{files.front().path, token});
}

void open_with_default_app(GDBusConnection* bus, const SavedFile& file, int fd,
                           const std::optional<std::string>& token) {
  const std::string type = content_type_of(fd, file.path);
  const bool executable = !type.empty() && g_content_type_can_be_executable(type.c_str());
  // The rule decides from the type and its executability; the lambda lets it ask whether the type
  // descends from a given parent type.
  const bool may = may_open_with_default_app(type, executable, [&](std::string_view parent) {
    return g_content_type_is_a(type.c_str(), std::string(parent).c_str()) != FALSE;
  });
  GObjectPtr<GAppInfo> app(may ? g_app_info_get_default_for_type(type.c_str(), FALSE) : nullptr);
  // A type the rule refuses, or one with no default application, is shown in its folder instead.
  if (!app) return show_in_folder(bus, {file}, token);
  std::string uri = uri_of(file.path);
  if (uri.empty()) return;
  // A one-element list on the stack pointing at the URI string; nothing frees it.
  GList uris{uri.data(), nullptr, nullptr};
  // Started as its desktop entry says, with the file as one argument; nobody
  // waits for it.
  const GObjectPtr<GAppLaunchContext> context = launch_context_for(token);
  g_app_info_launch_uris_async(
      app.get(), &uris, context.get(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        // A launch failure is discarded; the user sees nothing open.
        if (!g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error)) {
          g_clear_error(&error);
        }
      },
      nullptr);
}

}  // namespace

void open_saved_files(GDBusConnection* bus, const std::vector<SavedFile>& files, FileAction action,
                      const std::optional<std::string>& token) {
  // ours and fds are kept index for index, and the descriptors stay open for the call so the
  // content sniffed is that of the verified file.
  std::vector<SavedFile> ours;
  std::vector<UniqueFd> fds;
  for (const SavedFile& f : files) {
    UniqueFd fd = open_if_same(f);
    if (!fd) continue;
    ours.push_back(f);
    fds.push_back(std::move(fd));
  }
  if (ours.empty()) return;
  // Open with several files, or any other action, shows them in their folder.
  if (action == FileAction::Open && ours.size() == 1) {
    return open_with_default_app(bus, ours.front(), fds.front().get(), token);
  }
  show_in_folder(bus, ours, token);
}

}  // namespace kx::host::gtk
