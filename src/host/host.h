#pragma once

// The webview host as the shell sees it, and the shell as the host sees it.
//
// The two meet in exactly two interfaces. `Host` is what the shell may ask of
// the desktop: windows by label, script evaluation, the desktop's services.
// `Shell` is everything the host reports to the shell: the loop being ready, a
// second start, a deep link, a notification action, a menu id, a page's
// command, a page whose web process ended. One object in shell/ implements
// `Shell`, so there is one place where the shell learns that something
// happened, and nothing the host reports can get lost on the way to a handler
// that was never registered.
//
// Threads. The reload command and the update flow run on the host's worker
// pool (spawn), and they all need the window: so every window
// operation and every service call may be made from any thread, returns at
// once and is carried to the main thread by the host. Their answers (a
// notification's result, a dialog's answer, a window's current URL) come back
// to a callback on the main thread. Only create_window() belongs to the main
// thread, where the shell's ready() runs; reachable(), the one call that
// blocks, belongs to the workers. Nothing the host does on the main
// thread waits for another process.
//
// Host implementations: host/gtk/ (GTK 3 + WebKitGTK 4.1) and the fake the
// unit tests use. Nothing outside host/gtk/ includes GTK or WebKit.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"
#include "url/url.h"

namespace kx::host {

// The label of the shell's one window: the shell opens it under this name, and
// the access policy admits commands from this window alone.
inline constexpr std::string_view kMainWindowLabel = "main";

// The action a notification service reports for a click on the notification
// itself, rather than on one of its buttons.
inline constexpr std::string_view kTapAction = "tap";

// Which file a path named when the host wrote it: a file put in its place
// since (or a link) is not the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A download as the web view reports it.
struct DownloadEvent {
  enum class Kind { Requested, Finished };
  Kind kind = Kind::Requested;
  std::string url;                  // the download's full serialised URL
  std::optional<std::string> path;  // Requested: proposed destination; Finished: saved path
  bool success = false;             // Finished only
  // Finished with success: the file written at `path`.
  std::optional<FileIdentity> file = std::nullopt;
  // Finished without success: stopped by the host because the disk was
  // filling up; its partial file is gone.
  bool out_of_room = false;
};

// A file the host saved for a download, as the shell may ask to show it.
struct SavedFile {
  std::string path;
  FileIdentity identity;
};

// What the user asked of saved files.
enum class FileAction {
  Open,          // the desktop's default application; its folder for a program
  ShowInFolder,  // the file manager, with the files selected
};

// A command of the window: the id its menu item and its keyboard shortcuts
// report to Shell::menu().
struct CommandEntry {
  std::string id;
  std::string label;  // the menu item's text
  // The keys, in GTK's accelerator notation ("<Control>r", "<Control><Shift>Tab",
  // "F5"); the menu shows the first beside the label. How a key press matches
  // one: shortcut_rules.h.
  std::vector<std::string> accelerators;
  bool repeats = false;  // holding a shortcut down runs the command again
  // 0: not in the menu. The menu lists the others in the table's order, with a
  // separator where the group changes.
  int menu_group = 0;
};

// The shell's answer for an address a window's page asks for: the view goes
// there, the desktop's default handler gets it instead, or nothing happens.
enum class UrlDecision { Allow, OpenInBrowser, Ignore };

// A load of a window's top-level page that failed before the page could show.
struct LoadFailure {
  enum class Kind {
    Connection,   // the server was not reached: refused, timed out, no such name, no network
    Certificate,  // no trusted TLS connection: the certificate or the handshake failed
    Other,        // anything else the web view would show its own error page for
  };
  Kind kind = Kind::Other;
  std::string url;     // the address that failed to load
  std::string method;  // its request's HTTP method ("GET", "POST"); empty when unknown
};

struct WindowSetup {
  std::string label;
  std::string title;
  int width = 0;  // inner size in logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::string url;            // first URL
  std::string init_script;    // every top-level document, before the page's scripts
  std::string_view icon_png;  // the window's icon, PNG bytes in static storage; empty: none
  // A CSS colour ("#1a1140") the window shows from its first frame, and its
  // view behind the built-in pages; other pages get the web's white. Empty:
  // the desktop's own colours.
  std::string background;
  // Top-level navigations of this window.
  std::function<UrlDecision(const url::Url&)> on_navigation;
  // Requests for a new window; Allow lets the web view open it its own way.
  std::function<UrlDecision(const url::Url&)> on_new_window;
  std::function<void(const DownloadEvent&)> on_download;
  // A top-level load failed: the address of the page the window shows instead
  // (a new entry in its history). None, or no handler: the web view's own
  // error page.
  std::function<std::optional<std::string>(const LoadFailure&)> on_load_failed;
  // The window's commands: its menu and its keyboard shortcuts.
  std::vector<CommandEntry> commands;
};

// A button of a notification: its key comes back as the action's id.
struct NotificationButton {
  std::string key;
  std::string label;
};

struct Notification {
  std::int32_t id = 0;
  std::string title;
  std::optional<std::string> body;
  // Servers that show the click on the notification as a button use this
  // label for it; empty: the host's own.
  std::string default_label = {};
  // More buttons, for servers that show actions.
  std::vector<NotificationButton> buttons = {};
};

// What the notification service reports when the user acts on a notification.
struct NotificationAction {
  std::string action_id;                        // kTapAction for a click on the notification itself
  std::optional<std::int32_t> notification_id;  // the shell's id, when the service knows it
};

// Window properties the window-state service remembers.
struct WindowStateSet {
  bool size = true;
  bool position = true;
  bool maximized = true;
  bool fullscreen = true;
  bool visible = false;
  bool decorations = false;
};

// A message box with the information icon and no owner window: a message with
// one OK button in the desktop's own words, or a question with two buttons.
struct MessageDialog {
  struct Choice {
    std::string accept;   // the button whose click accepts
    std::string decline;  // the other one
  };
  std::string title;
  std::string text;
  std::optional<Choice> choice;  // none: a message with one OK button
};

// What the desktop's own about window shows of the program.
struct About {
  std::string title;  // the window's title
  std::string program_name;
  std::string version;
  std::string comments;  // one line on what the program is
  std::string website;   // an address the desktop's default handler opens
  std::string website_label;
  std::string copyright;
  std::string licence;        // shown on demand, wrapped
  std::string_view logo_png;  // PNG bytes in static storage; empty: none
};

// A page's call of a host command, after the access policy admitted it.
struct CommandCall {
  std::string window;        // label of the calling window
  std::string document_url;  // the calling document's URL when it called
  std::string name;          // the command
  std::string args_json;     // its arguments, as the page serialised them
};
// Settles the page's promise: a JSON text resolves it with that value, an error
// rejects it with the error's text. Any thread, once.
using CommandReply = std::function<void(Result<std::string>)>;

// A window's current address: that of the page its web view shows, the last
// one it committed to (a load still under way does not count yet).
struct CurrentUrl {
  std::string url;
  // The web view's own error page stands in for `url`, whose load failed.
  bool load_failed = false;
};

// A new version on trial after an update in place (updates/rollback/update_trial.h):
// the record is handed to the watcher as it is; the lock keeps the old bundle
// from being taken for a leftover until the watcher has taken it over.
struct RestartTrial {
  std::string record;  // empty: a plain restart
  std::shared_ptr<UniqueFd> kept_lock;
};

class Host;

// Everything the host reports to the shell.
class Shell {
 public:
  virtual ~Shell() = default;

  // The loop is ready: once, on the main thread, before any other report.
  // start_links are the deep links this process was started with. An error
  // ends the process.
  virtual Result<void> ready(const std::vector<url::Url>& start_links) = 0;
  // Another start of the program handed over its arguments (without the
  // program path) and working directory; a deep link among them has been
  // reported through new_link() already. Main thread.
  virtual void second_launch(const std::vector<std::string>& args, const std::string& cwd) = 0;
  // A deep link arrived while the shell runs: the links, in the order given.
  // Main thread.
  virtual void new_link(const std::vector<url::Url>& links) = 0;
  // The user acted on one of the shell's notifications. Main thread.
  virtual void notification_action(const NotificationAction& action) = 0;
  // A menu item or keyboard shortcut. Main thread.
  virtual void menu(std::string_view id) = 0;
  // A page's host command that the access policy admitted. Main thread; the
  // reply may come later, from any thread.
  virtual void command(const CommandCall& call, CommandReply reply) = 0;
  // The web process of the window's web view ended (it crashed, was killed or
  // ran out of memory): the view is blank until it is given a page again.
  // Main thread.
  virtual void page_ended(std::string_view label) = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // --- Threads --------------------------------------------------------------
  // Queues fn for the main thread; never runs it inline.
  virtual void dispatch(std::function<void()> fn) = 0;
  // Runs fn off the main thread, on the host's worker pool, which grows so
  // that fn never waits for another task: fn may block for long, even for the
  // life of the process. Workers are never joined. The shell's one way to
  // leave the main thread.
  virtual void spawn(std::function<void()> fn) = 0;

  // --- Windows --------------------------------------------------------------
  // Main thread only. Creates, shows and loads the window.
  virtual Result<void> create_window(WindowSetup spec) = 0;
  // Any thread, fire and forget: a window that does not exist (any more) or an
  // operation the desktop refuses is ignored.
  virtual void set_title(std::string_view label, std::string_view title) = 0;
  virtual void unminimize(std::string_view label) = 0;
  virtual void show(std::string_view label) = 0;
  virtual void focus(std::string_view label) = 0;
  // A close request, as if the user clicked the window's close button.
  virtual void close(std::string_view label) = 0;
  // Runs a script in the window's top-level document; does not wait for it.
  virtual void eval(std::string_view label, std::string_view script) = 0;
  virtual void navigate(std::string_view label, std::string_view url) = 0;
  virtual void set_zoom(std::string_view label, double factor) = 0;
  // The web view's print dialog for its current page.
  virtual void print(std::string_view label) = 0;
  // A badge with `count` over the window's icon and on the desktop's launcher;
  // 0 removes it.
  virtual void set_badge(std::string_view label, std::uint32_t count) = 0;
  // Any thread; `done` runs on the main thread with the window's current URL
  // (also after its web process ended), or nothing when there is no such
  // window or it has not shown a page yet.
  virtual void current_url(std::string_view label,
                           std::function<void(std::optional<CurrentUrl>)> done) = 0;

  // --- Services -------------------------------------------------------------
  // Any thread. Shows the notification; `done` runs on the main thread with
  // the outcome (an unreachable or silent server is an error after a time-out).
  virtual void notify(const Notification& n, std::function<void(Result<void>)> done) = 0;
  // Any thread. Hands a URL to the desktop's default handler; failures ignored.
  virtual void open_uri(const std::string& uri) = 0;
  // Any thread. Opens or shows files the host saved. A file that is no longer
  // the one written (replaced, or a link now) is left alone; failures ignored.
  virtual void open_saved(std::vector<SavedFile> files, FileAction action) = 0;
  // Any thread. The dialog is created on the main thread; `answered` runs
  // there with true for the accepting button (or a message's OK), false for
  // the other one or for the box closed any other way (Escape, the window
  // manager's close).
  virtual void show_dialog(MessageDialog dialog, std::function<void(bool accepted)> answered) = 0;
  // Any thread. The desktop's about window, kept over the window `label`; while
  // one is open it is brought to the front instead of a second. Nothing without
  // that window.
  virtual void show_about(std::string_view label, About about) = 0;

  // --- Network --------------------------------------------------------------
  // Blocks: a worker's call (spawn), never the main thread's. Whether a TCP
  // connection to `server` (a host name or an address; an IPv6 one without
  // brackets) on `port` can be opened: every address the system resolver gives,
  // in its order, each with `timeout`; the first one that connects is closed
  // at once and nothing is sent.
  virtual bool reachable(const std::string& server, std::uint16_t port,
                         std::chrono::milliseconds timeout) = 0;

  // --- Process --------------------------------------------------------------
  // Any thread. Ends the loop the way closing the last window does (the
  // window state is written and this process exits with status 0); then the
  // program file this process was started from (a new version, after an update
  // in place) starts again with the same arguments, as the running shell.
  // With a trial, this program (the old version) starts first, as a watcher
  // without a window that starts the new one and puts the old one back if the
  // new one does not report itself healthy.
  virtual void restart(RestartTrial trial) = 0;
};

}  // namespace kx::host
