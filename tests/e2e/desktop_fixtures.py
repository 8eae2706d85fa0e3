"""What the desktop around the shell looks like in a test, set up in a Session's
private folders and bus:

- a recording URL handler, the default for http, https, mailto and tel, which
  writes each argv it gets to a file instead of opening anything;
- a Downloads folder named in $XDG_CONFIG_HOME/user-dirs.dirs;
- a notification server on the private bus that records every notification;
- a file manager on the private bus and a default application for documents
  and folders, both recording what they were asked to show or open.
"""

import json
import os
import re
import subprocess
import time
from pathlib import Path

from harness import WAIT, Response

FIXTURES = Path(__file__).resolve().parent / "fixtures"
PYTHON = "/usr/bin/python3"
HANDLER_ID = "kx-test-url-recorder.desktop"
SCHEMES = ("http", "https", "mailto", "tel")


def _lines(path):
    """The complete lines of a record another process appends to: a line still
    being written has no newline yet and is left for the next look."""
    if not path.exists():
        return []
    complete = path.read_bytes().split(b"\n")[:-1]
    return [json.loads(line) for line in complete if line]


class UrlRecorder:
    def __init__(self, session):
        self.file = session.tmp / "opened-urls.jsonl"
        apps = Path(session.env["XDG_DATA_HOME"]) / "applications"
        apps.mkdir(parents=True, exist_ok=True)
        (apps / HANDLER_ID).write_text(
            "[Desktop Entry]\nType=Application\nName=URL recorder\n"
            f"Exec={PYTHON} {FIXTURES / 'record_url.py'} {self.file} %u\n"
            "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in SCHEMES) + "\n"
            "NoDisplay=true\n")
        defaults = "".join(f"x-scheme-handler/{s}={HANDLER_ID}\n" for s in SCHEMES)
        (Path(session.env["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
            "[Default Applications]\n" + defaults + "[Added Associations]\n" + defaults)

    def calls(self):
        """Every argv the handler got (without the record file), in order."""
        return _lines(self.file)

    def wait_for(self, count, timeout=WAIT):
        return _wait(lambda: len(self.calls()) >= count, timeout,
                     f"{count} URL(s) at the handler", self.calls)


class DownloadsFolder:
    """The user's download folder; create=False: named, but not on disk (yet)."""

    def __init__(self, session, create=True, path=None):
        self.path = path or session.tmp / "home" / "Neerladen"
        if create:
            self.path.mkdir(parents=True, exist_ok=True)
        (Path(session.env["XDG_CONFIG_HOME"]) / "user-dirs.dirs").write_text(
            f'XDG_DOWNLOAD_DIR="{self.path}"\n')

    def files(self):
        """Every name in the folder, hidden ones too."""
        return sorted(p.name for p in self.path.iterdir())


class FileDesktop:
    """The desktop's default application for `types` (and for folders) and,
    with file_manager, a file manager on the bus; both record what they get."""

    HANDLER = "kx-test-file-opener.desktop"

    def __init__(self, session, types, file_manager=True):
        self.session = session
        self.opened_file = session.tmp / "opened-files.jsonl"
        self.shown_file = session.tmp / "shown-items.jsonl"
        self.tokens_file = session.tmp / "opener-tokens.jsonl"
        apps = Path(session.env["XDG_DATA_HOME"]) / "applications"
        apps.mkdir(parents=True, exist_ok=True)
        types = (*types, "inode/directory")
        (apps / self.HANDLER).write_text(
            "[Desktop Entry]\nType=Application\nName=File opener\n"
            f"Exec={PYTHON} {FIXTURES / 'record_url.py'} --tokens={self.tokens_file} "
            f"{self.opened_file} %f\n"
            "MimeType=" + "".join(f"{t};" for t in types) + "\nNoDisplay=true\n")
        defaults = "".join(f"{t}={self.HANDLER}\n" for t in types)
        (Path(session.env["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
            "[Default Applications]\n" + defaults + "[Added Associations]\n" + defaults)
        if file_manager:
            ready = session._read_line_from(
                [PYTHON, str(FIXTURES / "file_manager.py"), str(self.shown_file), "{fd}"],
                "file-manager")
            if ready != "ready":
                raise RuntimeError(f"file manager said {ready!r}")

    def opened(self):
        """Every argv the default application got, in order."""
        return _lines(self.opened_file)

    def opened_tokens(self):
        """The activation tokens the default application was started with, per
        start: {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}."""
        return _lines(self.tokens_file)

    def shown(self):
        """Every call of the file manager: {"method", "uris", "startup_id"}."""
        return _lines(self.shown_file)


class NotificationServer:
    def __init__(self, session, capabilities=("actions", "body")):
        """capabilities: what the server says it can show; with "body-markup" it
        is a server that renders markup in bodies (links, images)."""
        self.session = session
        self.file = session.tmp / "notifications.jsonl"
        # Harness helper: starts it in the session's environment, returns its first line.
        ready = session._read_line_from(
            [PYTHON, str(FIXTURES / "notification_server.py"), str(self.file), "{fd}",
             ",".join(capabilities)],
            "notification-server")
        if ready != "ready":
            raise RuntimeError(f"notification server said {ready!r}")

    def shown(self):
        return _lines(self.file)

    def wait_for(self, count, timeout=WAIT):
        return _wait(lambda: len(self.shown()) >= count, timeout,
                     f"{count} notification(s)", self.shown)

    def capability_queries(self):
        """How often a program asked the server what it can show."""
        out = self.session.run(["gdbus", "call", "--session", "--dest",
                                "org.freedesktop.Notifications", "--object-path",
                                "/org/freedesktop/Notifications", "--method",
                                "nl.korvexa.test.Notifications.CapabilityQueries"]).stdout
        return int(re.search(r"uint32 (\d+)", out).group(1))

    def invoke(self, notification_id, action_key="default", keep=False, token=None):
        """A click on the notification (or one of its buttons); keep: the server
        keeps the notification on screen after it; token: the activation token
        the server sends just before the action (then the notification goes)."""
        method = "InvokeActionKeep" if keep else "InvokeAction"
        extra = []
        if token is not None:
            method, extra = "InvokeActionWithToken", [token]
        self.session.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                          "--object-path", "/org/freedesktop/Notifications", "--method",
                          f"nl.korvexa.test.Notifications.{method}",
                          str(notification_id), action_key, *extra])


def _wait(ready, timeout, what, current):
    deadline = time.monotonic() + timeout
    while not ready():
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {what}; have {current()!r}")
        time.sleep(0.1)
    return current()


def serve_dashboard(session, page):
    """Serves `page` (text) for /dashboard and every path below it."""
    body = page.encode()
    session.server.routes["/dashboard/*"] = lambda req: Response(
        200, body, "text/html; charset=utf-8")
    session.server.routes["/dashboard"] = session.server.routes["/dashboard/*"]


def start_focused(session, link):
    """Starts the shell with `link`, waits until its in-app page reports
    "loaded" and the window has the keyboard focus (for keys sent with
    press()). The caller serves the page. Returns the shell, the window and the
    page's report."""
    shell = session.start_shell([link])
    loaded = session.wait_for_report(lambda r: r.get("kind") == "loaded")
    window = session.wait_for_window("Korvexa")
    if session.wayland:
        # No program may take the focus under Wayland: the compositor gives the
        # new window the keyboard once the seat has one.
        session.remote_input()
        window = session.wait_for_window("Korvexa", predicate=lambda w: w.active)
    else:
        session.run(["xdotool", "windowfocus", "--sync", str(window.xid)])
    return shell, window, loaded


def press(session, *keys):
    """Key chords in xdotool's names ("ctrl+comma") to the focused window."""
    session.press(*keys)


def click(session, window, x, y):
    """A real click of the user's mouse inside `window` at (x, y) of its page."""
    session.click(window, x, y)
