#include "host/gtk/downloads.h"

#include <optional>
#include <string>
#include <utility>

#include "common/gobject_ptr.h"
#include "host/download_name.h"

namespace kx::host::gtk {
namespace {

constexpr const char* kViewKey = "kx-downloads-reporter";
constexpr const char* kDownloadKey = "kx-download";

struct DownloadState {
  std::shared_ptr<const DownloadReporter> reporter;  // null: not reported
  std::string stage_prefix;                          // the private folder's name starts so
  std::string url;
  std::optional<StagedDownload> staged;
  std::string intended_path;
  bool failed = false;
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

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  DownloadState* d = state_of(download);
  if (!d) return FALSE;
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::string folder = choose_download_folder(
      xdg ? std::optional<std::string>(xdg) : std::nullopt, g_get_home_dir());
  auto staged = StagedDownload::create(folder, safe_download_name(suggested ? suggested : ""),
                                       d->stage_prefix);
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
              .success = false});
}

void on_download_failed(WebKitDownload* download, GError*, gpointer) {
  if (DownloadState* d = state_of(download)) d->failed = true;
}

void on_download_finished(WebKitDownload* download, gpointer) {
  DownloadState* d = state_of(download);
  if (!d) return;
  std::optional<std::string> saved;
  if (d->staged && !d->failed) {
    if (auto placed = d->staged->place()) saved = std::move(placed).value();
  }
  // A failed download leaves nothing behind (WebKit deletes what it wrote
  // already); neither does one that could not be put in place.
  if (d->staged) d->staged->discard();
  d->staged.reset();
  report(*d, {.kind = DownloadEvent::Kind::Finished,
              .url = d->url,
              .path = saved,
              .success = saved.has_value()});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  // A download of a view that reports nothing is still saved the safe way.
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto* reporter = view ? static_cast<std::shared_ptr<const DownloadReporter>*>(
                              g_object_get_data(G_OBJECT(view), kViewKey))
                        : nullptr;
  auto* state = new DownloadState{.reporter = reporter ? *reporter : nullptr,
                                  .stage_prefix = *static_cast<const std::string*>(data),
                                  .url = {},
                                  .staged = {},
                                  .intended_path = {},
                                  .failed = false};
  if (WebKitURIRequest* request = webkit_download_get_request(download)) {
    if (const char* uri = webkit_uri_request_get_uri(request)) state->url = uri;
  }
  g_object_set_data_full(G_OBJECT(download), kDownloadKey, state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

}  // namespace

void watch_downloads(WebKitWebView* view, std::shared_ptr<const DownloadReporter> reporter) {
  if (reporter) {
    g_object_set_data_full(
        G_OBJECT(view), kViewKey, new std::shared_ptr<const DownloadReporter>(std::move(reporter)),
        [](gpointer p) { delete static_cast<std::shared_ptr<const DownloadReporter>*>(p); });
  }
}

void save_downloads_safely(WebKitWebContext* context, std::string app_id) {
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(on_download_started),
      new std::string(stage_prefix(app_id)),
      [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
}

}  // namespace kx::host::gtk
