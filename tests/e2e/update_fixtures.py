"""The update server and an installed user bundle, for the update flow's tests
and the restart benchmark.

The update builds (KX_E2E_UPDATE_*_BUNDLE) are user bundles of shells whose
base URL and public origin are the test host of https_fixtures.py and whose
update key is a throw-away key the build made (KX_E2E_UPDATE_KEY), so they ask
https://<test host>/desktop/latest.json for updates:

- the "auto" bundle: this build's version, first automatic check a few
  seconds after start;
- the "manual" bundle: the same version, first automatic check a day after
  start, so that only the menu starts checks;
- the "next" bundle: the next patch version, the update on offer.

An UpdateSession installs a bundle with install-bundle into a folder of its
own, serves the manifest and packages over https, and reads and answers the
shell's message boxes through the accessibility bus, as a screen reader would
(fixtures/a11y_tool.py).
"""

import base64
import contextlib
import ctypes
import hashlib
import io
import json
import os
import subprocess
import tarfile
import time
from pathlib import Path

from accessible_session import AccessibleSession
from harness import WAIT, Response
from https_fixtures import PUBLIC_ORIGIN, HttpsServer, _bind, _check, _libc

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
FIXTURES = HERE / "fixtures"
INSTALL_BUNDLE = SOURCE / "packaging" / "linux" / "install-bundle"
TEST_KEY = os.environ.get("KX_E2E_UPDATE_KEY", "")
A11Y_TOOL = FIXTURES / "a11y_tool.py"
PYTHON = "/usr/bin/python3"

AUTO_BUNDLE = os.environ.get("KX_E2E_UPDATE_AUTO_BUNDLE", "")
MANUAL_BUNDLE = os.environ.get("KX_E2E_UPDATE_MANUAL_BUNDLE", "")
NEXT_BUNDLE = os.environ.get("KX_E2E_UPDATE_NEXT_BUNDLE", "")
VERSION = os.environ.get("KX_E2E_UPDATE_VERSION", "")
NEXT_VERSION = os.environ.get("KX_E2E_UPDATE_NEXT_VERSION", "")
PLATFORM_KEY = "linux-x86_64-bundle"
MANIFEST_PATH = "/desktop/latest.json"

_MS_RDONLY = 1
_MS_REMOUNT = 32
_MS_BIND = 4096
_MNT_DETACH = 2

PROMPT_TITLE = "Nieuwe versie beschikbaar"
PROMPT_TEXT = ("Nieuwe versie beschikbaar \u2013 nu herstarten?\n\nKorvexa {version} staat klaar. "
               "Werk je liever eerst iets af? Kies dan Later; we vragen het je dan later opnieuw.")
CHECK_MENU_ITEM = "Controleren op updates"


def sign(package, version, work):
    """The base64 of a minisign signature of `package` by the test key, with the
    version in its trusted comment, as packaging/publish signs releases."""
    signature = Path(work) / (Path(package).name + f"-{version}.minisig")
    subprocess.run(["minisign", "-S", "-s", TEST_KEY, "-m", package, "-x", signature,
                    "-t", f"version:{version}"], check=True, capture_output=True,
                   stdin=subprocess.DEVNULL)
    return base64.b64encode(signature.read_bytes()).decode()


def broken_bundle(bundle, kind, out):
    """A copy of `bundle` whose program cannot start, written to `out`:

    - "crash": bin/korvexa kills itself with SIGSEGV at start;
    - "missing-library": the shell module needs a library no machine has;
    - "link": bin/korvexa is a link to a program inside the bundle;
    - "missing": there is no bin/korvexa;
    - "not-executable": bin/korvexa may not be run.
    """
    with tarfile.open(bundle, "r:gz") as source:
        members = [(m, source.extractfile(m).read() if m.isfile() else None)
                   for m in source.getmembers()]
    top = members[0][0].name.split("/")[0]
    program = f"{top}/bin/korvexa"
    result = []
    for member, data in members:
        if member.name == program:
            if kind == "crash":
                data = b"#!/bin/sh\nkill -SEGV $$\n"
            elif kind == "link":
                real = tarfile.TarInfo(f"{top}/bin/korvexa-real")
                real.mode, real.size = member.mode, member.size
                result.append((real, data))
                member = tarfile.TarInfo(program)
                member.type, member.linkname, data = tarfile.SYMTYPE, "korvexa-real", None
            elif kind == "missing":
                continue
            elif kind == "not-executable":
                member.mode = 0o644
        elif member.name.endswith("/korvexa-shell.so") and kind == "missing-library":
            assert b"libsodium.so.23" in data
            data = data.replace(b"libsodium.so.23", b"libsodiuX.so.23")
        if data is not None:
            member.size = len(data)
        result.append((member, data))
    with tarfile.open(out, "w:gz") as target:
        for member, data in result:
            target.addfile(member, io.BytesIO(data) if data is not None else None)
    return out


def tree(root):
    """Everything below root: type, mode and content (or link target)."""
    result = {}
    for folder, dirs, files in os.walk(root):
        for name in sorted(dirs + files):
            path = Path(folder) / name
            st = path.lstat()
            if path.is_symlink():
                result[str(path.relative_to(root))] = ("link", os.readlink(path))
            elif path.is_dir():
                result[str(path.relative_to(root))] = ("dir", st.st_mode & 0o7777)
            else:
                digest = hashlib.sha256(path.read_bytes()).hexdigest()
                result[str(path.relative_to(root))] = ("file", st.st_mode & 0o7777, digest)
    return result


class UpdateSession(AccessibleSession):
    """A Session with the https server of the test host, the update server's
    routes on it, an accessibility bus, and a folder to install bundles in."""

    def __init__(self, name, context, **kwargs):
        super().__init__(name, **kwargs)
        self.server = HttpsServer(context)
        self.manifest = None
        self.prefix = None
        self._a11y_bus = None

    def _setup(self):
        super()._setup()
        self.prefix = self.tmp / "Mijn programma's"
        self.server.routes[MANIFEST_PATH] = self._manifest

    # The update server.

    def _manifest(self, req):
        if self.manifest is None:
            return Response(404, b"not found\n")
        return Response(200, json.dumps(self.manifest).encode(), "application/json")

    def offer(self, bundle, version, signature=None):
        """Offers `bundle` as `version` (signed by the test key for that version
        unless a signature is given); returns the package's path on the server."""
        data = Path(bundle).read_bytes()
        path = f"/desktop/korvexa-{version}-linux-x86_64.tar.gz"
        self.server.routes[path] = lambda req: Response(200, data, "application/gzip")
        self.manifest = {
            "version": version,
            "pub_date": "2025-01-01T12:00:00Z",
            "platforms": {PLATFORM_KEY: {
                "url": PUBLIC_ORIGIN + path,
                "signature": signature or sign(bundle, version, self.tmp)}},
        }
        return path

    def offer_nothing_newer(self):
        """A manifest that names the running version: no update."""
        self.manifest = {"version": VERSION, "pub_date": "2025-01-01T12:00:00Z", "platforms": {}}

    def requests_for(self, path):
        with self.server.cond:
            return sum(1 for r in self.server.requests if r["path"].split("?")[0] == path)

    # The installed bundle.

    def install(self, bundle):
        result = self.run([PYTHON, INSTALL_BUNDLE, bundle, self.prefix], check=False)
        if result.returncode != 0:
            raise AssertionError(f"install-bundle failed: {result.stderr}")
        return self.prefix / "bin" / "korvexa"

    @property
    def installed(self):
        return self.prefix / "opt" / "korvexa"

    @contextlib.contextmanager
    def read_only(self, folder):
        """`folder` read-only for everyone, root included: a read-only bind mount
        in the test's private mount namespace (enter_private_https)."""
        libc = _libc()
        libc.umount2.argtypes = [ctypes.c_char_p, ctypes.c_int]
        _bind(libc, folder, folder)
        try:
            _check(libc.mount(None, str(folder).encode(), None,
                              _MS_REMOUNT | _MS_BIND | _MS_RDONLY, None), "remounting read-only")
            yield
        finally:
            _check(libc.umount2(str(folder).encode(), _MNT_DETACH), f"unmounting {folder}")

    def start_installed(self, args=()):
        return self.start_shell(args, binary=str(self.prefix / "bin" / "korvexa"),
                                env=self.shell_env)

    # Message boxes and menus, as the accessibility bus shows them.

    def _a11y(self, *args):
        return self.run([PYTHON, A11Y_TOOL, *args], check=False, timeout=WAIT)

    def boxes(self):
        result = self._a11y("boxes")
        return json.loads(result.stdout) if result.returncode == 0 else []

    def wait_for_box(self, title, timeout=WAIT):
        """Waits for a message box titled `title`; returns what it shows:
        {"text": [...], "buttons": [...]}."""
        def shown():
            if not self.xwindows(title):
                return None
            found = self.boxes()
            return found[0] if len(found) == 1 else None

        return self.poll(shown, timeout, f"the message box {title!r}", interval=0.3)

    def press(self, button):
        """Presses a button of the message box on screen, and waits until the
        box is gone."""
        self.poll(lambda: self._a11y("press", button).returncode == 0, WAIT,
                  f"the button {button!r}")
        self.poll(lambda: not self.boxes(), WAIT, "the message box to close")

    def click_time(self, button):
        """Presses `button` like press(); returns when it was clicked
        (time.monotonic())."""
        def clicked():
            result = self._a11y("press", button)
            return float(result.stdout) if result.returncode == 0 else None

        return self.poll(clicked, WAIT, f"the button {button!r}")

    def check_for_updates(self, window, confirm=True):
        """Chooses "Controleren op updates" in the window's context menu. A check
        that starts while another holds the guard does nothing at all; with
        `confirm`, the menu is used again until a check has asked the server
        for the manifest (which every check that runs does first)."""
        for _ in range(6):
            before = self.requests_for(MANIFEST_PATH)
            self.run(["xdotool", "mousemove", str(window.x + 600), str(window.y + 400),
                      "click", "3"])
            self.poll(lambda: self._a11y("menu", CHECK_MENU_ITEM).returncode == 0, WAIT,
                      f"the menu item {CHECK_MENU_ITEM!r}")
            if not confirm:
                return
            try:
                self.poll(lambda: self.requests_for(MANIFEST_PATH) > before, 10,
                          "a check to ask for the manifest")
                return
            except TimeoutError:
                continue
        raise TimeoutError("no check asked for the manifest after six uses of the menu")

    def wait_for_version_page(self, version, timeout=WAIT):
        """Waits for a page that reads `version` from the configuration object."""
        return self.wait_for_report(
            lambda r: r.get("kind") == "page" and (r.get("config") or {}).get("version") == version,
            timeout)

    def no_box_for(self, seconds):
        """True when no message box appears within `seconds`: for the cases
        where nothing may be shown, which only time can tell."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.boxes():
                return False
            time.sleep(0.5)
        return True
