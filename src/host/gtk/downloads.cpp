#include "host/gtk/downloads.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "common/gobject_ptr.h"
#include "host/gtk/badge.h"
#include "host/gtk/download_staging.h"
#include "host/rules/download_name.h"
#include "host/rules/download_rules.h"

namespace kx::host::gtk {
namespace {

constexpr const char* kViewKey = "kx-downloads-reporter";
constexpr const char* kGateKey = "kx-downloads-gate";
constexpr const char* kDownloadKey = "kx-download";
// The disk is looked at again after this much more was written: at 100 MB/s
// ten looks a second, and never more than this past the limit.
constexpr std::uint64_t kRoomCheckBytes = 8 * 1024 * 1024;
// A download shorter than this shows no progress: the dock would only flicker.
constexpr double kProgressAfterSeconds = 1.0;

struct Context;

struct DownloadState {
  Context* context = nullptr;
  std::shared_ptr<const DownloadReporter> reporter;  // null: not reported
  std::string url;
  std::optional<StagedDownload> staged;
  std::string intended_path;
  bool failed = false;
  bool refused = false;
  bool out_of_room = false;
  std::uint64_t checked_at = 0;  // bytes received when the disk was last looked at
  bool checked = false;
};

// What the downloads of one web context share.
struct Context {
  std::string app_id;
  std::string stage_prefix;  // the private folders' names start so
  std::set<WebKitDownload*> running;
  std::optional<double> shown_progress;  // what the launcher entry shows
};

DownloadState* state_of(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kDownloadKey));
}

void report(const DownloadState& d, DownloadEvent event) {
  if (d.reporter && *d.reporter) (*d.reporter)(event);
}

// The private folder's name: hidden, and telling whose it is should one be left
// behind by a shell that was killed during a download.
std::string stage_prefix(const std::string& app_id) {
  return "." + app_id + "-download-";
}

std::string download_folder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return choose_download_folder(xdg ? std::optional<std::string>(xdg) : std::nullopt,
                                g_get_home_dir());
}

GDBusConnection* session_bus() {
  GApplication* app = g_application_get_default();
  return app ? g_application_get_dbus_connection(app) : nullptr;
}

// The launcher entry shows how far the downloads that have run longer than a
// second have come together, and nothing once none does.
void show_progress(Context& c) {
  double sum = 0;
  int counted = 0;
  for (WebKitDownload* download : c.running) {
    if (webkit_download_get_elapsed_time(download) < kProgressAfterSeconds) continue;
    sum += webkit_download_get_estimated_progress(download);
    ++counted;
  }
  std::optional<double> progress;
  if (counted > 0) progress = sum / counted;
  const bool same = progress.has_value() == c.shown_progress.has_value() &&
                    (!progress || std::abs(*progress - *c.shown_progress) < 0.01);
  if (same) return;
  c.shown_progress = progress;
  announce_progress(session_bus(), c.app_id, progress);
}

// Stops the download when what it still has to write would leave the disk too
// full, and when the disk has filled up meanwhile.
void check_room(WebKitDownload* download, DownloadState& d) {
  const std::uint64_t received = webkit_download_get_received_data_length(download);
  if (d.checked && received - d.checked_at < kRoomCheckBytes) return;
  d.checked = true;
  d.checked_at = received;
  if (!d.staged) return;
  struct statvfs fs {};
  const std::string stage = d.staged->path().substr(0, d.staged->path().rfind('/'));
  if (::statvfs(stage.c_str(), &fs) != 0) return;
  std::uint64_t expected = 0;
  if (WebKitURIResponse* response = webkit_download_get_response(download)) {
    expected = webkit_uri_response_get_content_length(response);
  }
  const std::uint64_t still = expected > received ? expected - received : 0;
  const std::uint64_t block = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  if (leaves_room(std::uint64_t(fs.f_bavail) * block, std::uint64_t(fs.f_blocks) * block, still)) {
    return;
  }
  d.out_of_room = true;
  webkit_download_cancel(download);
}

void on_received_data(WebKitDownload* download, guint64, gpointer) {
  DownloadState* d = state_of(download);
  if (!d || d->refused || d->out_of_room) return;
  check_room(download, *d);
  show_progress(*d->context);
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  DownloadState* d = state_of(download);
  if (!d) return FALSE;
  if (d->refused) {
    // Never WebKit's own destination: that is the way to lose a file.
    webkit_download_cancel(download);
    return TRUE;
  }
  auto staged = StagedDownload::create(
      download_folder(), safe_download_name(suggested ? suggested : ""), d->context->stage_prefix);
  GCharPtr uri(staged ? g_filename_to_uri(staged->path().c_str(), nullptr, nullptr) : nullptr);
  if (!uri) {
    // Nowhere to write: the download fails, as one the server breaks off.
    webkit_download_cancel(download);
    return TRUE;
  }
  // The folder was made for this download and is empty: WebKit never meets a
  // file, so it never replaces or deletes one either.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
  d->intended_path = staged->intended_path();
  d->staged = std::move(staged).value();
  return TRUE;
}

void on_created_destination(WebKitDownload* download, const gchar*, gpointer) {
  DownloadState* d = state_of(download);
  if (!d || !d->staged) return;
  report(*d, {.kind = DownloadEvent::Kind::Requested,
              .url = d->url,
              .path = d->intended_path,
              .success = false,
              .file = std::nullopt,
              .out_of_room = false});
}

void on_download_failed(WebKitDownload* download, GError*, gpointer) {
  if (DownloadState* d = state_of(download)) d->failed = true;
}

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{.device = std::uint64_t(st.st_dev), .inode = std::uint64_t(st.st_ino)};
}

void on_download_finished(WebKitDownload* download, gpointer) {
  DownloadState* d = state_of(download);
  if (!d) return;
  d->context->running.erase(download);
  show_progress(*d->context);
  if (d->refused) return;  // never started, as far as anybody is told
  std::optional<std::string> saved;
  if (d->staged && !d->failed && !d->out_of_room) {
    if (auto placed = d->staged->place()) saved = std::move(placed).value();
  }
  // A failed download leaves nothing behind (WebKit deletes what it wrote
  // already); neither does one that could not be put in place.
  if (d->staged) d->staged->discard();
  d->staged.reset();
  std::optional<FileIdentity> file;
  if (saved) file = identity_of(*saved);
  report(*d, {.kind = DownloadEvent::Kind::Finished,
              .url = d->url,
              .path = saved,
              .success = saved.has_value(),
              .file = file,
              .out_of_room = d->out_of_room});
}

template <class T>
std::shared_ptr<const T> view_data(WebKitWebView* view, const char* key) {
  auto* p = view ? static_cast<std::shared_ptr<const T>*>(g_object_get_data(G_OBJECT(view), key))
                 : nullptr;
  return p ? *p : nullptr;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* context = static_cast<Context*>(data);
  // A download of a view that reports nothing is still saved the safe way.
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto* state = new DownloadState{};
  state->context = context;
  state->reporter = view_data<DownloadReporter>(view, kViewKey);
  std::string referrer;
  if (WebKitURIRequest* request = webkit_download_get_request(download)) {
    if (const char* uri = webkit_uri_request_get_uri(request)) state->url = uri;
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
      if (const char* r = soup_message_headers_get_one(headers, "Referer")) referrer = r;
    }
  }
  g_object_set_data_full(G_OBJECT(download), kDownloadKey, state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), nullptr);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
  context->running.insert(download);
  const auto gate = view_data<DownloadGate>(view, kGateKey);
  if (gate && *gate && !(*gate)(state->url, referrer)) {
    state->refused = true;
    webkit_download_cancel(download);
  }
}

}  // namespace

void watch_downloads(WebKitWebView* view, std::shared_ptr<const DownloadReporter> reporter,
                     std::shared_ptr<const DownloadGate> gate) {
  const auto keep = [view](const char* key, auto ptr) {
    using Ptr = decltype(ptr);
    if (!ptr) return;
    g_object_set_data_full(G_OBJECT(view), key, new Ptr(std::move(ptr)),
                           [](gpointer p) { delete static_cast<Ptr*>(p); });
  };
  keep(kViewKey, std::move(reporter));
  keep(kGateKey, std::move(gate));
}

void save_downloads_safely(WebKitWebContext* context, std::string app_id) {
  auto* shared = new Context{.app_id = app_id,
                             .stage_prefix = stage_prefix(app_id),
                             .running = {},
                             .shown_progress = std::nullopt};
  // What a shell killed during a download left: in each folder downloads were
  // or are written to (the home folder, before the fallback folder existed).
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::string home = g_get_home_dir();
  std::set<std::string> folders{home, home + "/Downloads"};
  if (xdg) folders.insert(xdg);
  for (const std::string& folder : folders) remove_left_over_stages(folder, shared->stage_prefix);
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(on_download_started), shared,
      [](gpointer data, GClosure*) { delete static_cast<Context*>(data); }, GConnectFlags(0));
}

}  // namespace kx::host::gtk
