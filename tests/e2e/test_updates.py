"""The update flow end to end: a user bundle installed with install-bundle
updates itself from the test update server over https, in private namespaces
(see https_fixtures.py and update_fixtures.py).

- the automatic check offers the next version; "Later" changes nothing on
  disk; a manual check offers it again; "Nu herstarten" ends the old version
  with its window state written and the new version runs from the same folder,
  still signed in;
- a manual check with nothing newer says so, with the running version;
- a manual check with the server down says the check failed;
- a package whose signature does not match is reported and nothing installed;
- a package on plain http or on another host, or redirected there, is never
  fetched: reported, nothing installed, the old version runs on;
- an install folder that cannot be written: the install fails silently, the
  shell keeps running unchanged, and the next check offers the update again;
- a signed release that cannot start (it crashes, or needs a library the
  machine lacks) is put back: the old version runs again, says so once, and
  is not offered that package again; one whose program is a link, missing or
  not executable is refused before anything changes, with the same message;
- what killed installs left beside the program goes at the next start, and
  look-alikes that are not the shell's own stay.
"""

import hashlib
import os
import tarfile
import unittest
from pathlib import Path

from harness import LOGIN_COOKIE, SESSION_COOKIE, WAIT, Response, cookies_of, signing_in
from https_fixtures import OTHER_ORIGIN, PUBLIC_HOST, PUBLIC_ORIGIN, enter_private_https
from update_fixtures import (AUTO_BUNDLE, MANUAL_BUNDLE, NEXT_BUNDLE, NEXT_VERSION, PLATFORM_KEY,
                             PROMPT_TEXT, PROMPT_TITLE, VERSION, UpdateSession, broken_bundle, sign,
                             tree)

ROLLED_BACK_TITLE = "Update mislukt"
ROLLED_BACK_TEXT = (f"De update naar Korvexa {NEXT_VERSION} is mislukt: die versie kon niet "
                    f"starten. Je werkt verder met Korvexa {VERSION}.")
INSTALLED_NAMES = ["korvexa", "korvexa.install-record.json"]

_context = None


def setUpModule():
    global _context
    if not (AUTO_BUNDLE and MANUAL_BUNDLE and NEXT_BUNDLE):
        raise unittest.SkipTest("the update bundles are not built")
    _context = enter_private_https()


def bundled_shell(bundle):
    """The bytes of the shell module in `bundle`."""
    with tarfile.open(bundle, "r:gz") as archive:
        [member] = [m for m in archive.getmembers()
                    if m.name.endswith("/lib/korvexa/korvexa-shell.so")]
        return archive.extractfile(member).read()


def version_pages(s, version):
    """How many pages have reported `version` so far."""
    with s.server.cond:
        return sum(1 for r in s.server.reports
                   if r.get("kind") == "page" and (r.get("config") or {}).get("version") == version)


def failed_updates_file(s):
    return Path(s.env["HOME"]) / ".local/state/nl.korvexa.desktop/failed-updates"


def start(s, bundle):
    """Installs `bundle`, starts it and waits for its page and window."""
    s.install(bundle)
    shell = s.start_installed()
    s.wait_for_version_page(VERSION)
    return shell, s.wait_for_window()


class UpdateFlow(unittest.TestCase):
    def assert_prompt(self, box):
        self.assertEqual(box["text"], [PROMPT_TEXT.format(version=NEXT_VERSION)])
        self.assertEqual(sorted(box["buttons"]), ["Later", "Nu herstarten"])

    def test_later_keeps_everything_and_restarting_runs_the_new_version(self):
        with UpdateSession("update_restart", _context) as s:
            package = s.offer(NEXT_BUNDLE, NEXT_VERSION)
            for path in ("/dashboard", "/dashboard/*"):
                s.server.routes[path] = signing_in(s.server.routes[path], secure=True)
            shell, window = start(s, AUTO_BUNDLE)
            installed = tree(s.prefix)

            # The automatic check, shortly after start in this build.
            self.assert_prompt(s.wait_for_box(PROMPT_TITLE))
            self.assertEqual(s.requests_for(package), 1)
            s.press("Later")
            self.assertEqual(tree(s.prefix), installed)
            self.assertTrue(shell.running())

            # Asked again: downloaded again, offered again.
            s.check_for_updates(window)
            self.assert_prompt(s.wait_for_box(PROMPT_TITLE))
            self.assertEqual(s.requests_for(package), 2)
            self.assertEqual(tree(s.prefix), installed)
            self.assertFalse(s.state_file.exists())

            signed_in = s.wait_for_request(lambda r: r["path"] == "/report")
            self.assertEqual(cookies_of(signed_in), {LOGIN_COOKIE: "ja", SESSION_COOKIE: "ja"})
            count = len(s.server.requests)
            s.press("Nu herstarten")
            # The old version leaves the loop the normal way: status 0, its
            # window state written; the new version runs from the same folder.
            self.assertEqual(shell.wait(), 0)
            self.assertTrue(s.state_file.exists())
            report = s.wait_for_version_page(NEXT_VERSION)
            self.assertEqual(report["config"]["version"], NEXT_VERSION)
            # The new version's first page is asked for signed in (the
            # session's own cookie ended with the old process).
            [first] = [r for r in s.server.requests[count:] if r["path"].startswith("/dashboard")][:1]
            self.assertEqual(cookies_of(first), {LOGIN_COOKIE: "ja"})
            s.wait_for_window()
            self.assertEqual(len(s.xwindows("Korvexa")), 1)
            self.assertEqual((s.installed / "lib/korvexa/korvexa-shell.so").read_bytes(),
                             bundled_shell(NEXT_BUNDLE))
            # Nothing left beside it but the install's own record, which an
            # update leaves alone, once the old bundle kept for the new one's
            # start is gone; the launcher and the desktop entry stay.
            s.poll(lambda: sorted(os.listdir(s.prefix / "opt")) == INSTALLED_NAMES, WAIT,
                   "the old bundle to go")
            after = tree(s.prefix)
            self.assertEqual({k: v for k, v in after.items() if not k.startswith("opt/")},
                             {k: v for k, v in installed.items() if not k.startswith("opt/")})

    def test_read_only_install_folder_changes_nothing_and_shows_nothing(self):
        with UpdateSession("update_read_only", _context) as s:
            s.offer(NEXT_BUNDLE, NEXT_VERSION)
            shell, window = start(s, AUTO_BUNDLE)
            installed = tree(s.prefix)
            with s.read_only(s.prefix / "opt"):
                self.assert_prompt(s.wait_for_box(PROMPT_TITLE))
                s.press("Nu herstarten")
                # The install fails silently: no message, the shell runs on,
                # and the next check finds the update again.
                self.assertTrue(s.no_box_for(5))
                self.assertTrue(shell.running())
                s.check_for_updates(window)
                self.assert_prompt(s.wait_for_box(PROMPT_TITLE))
                s.press("Later")
            self.assertEqual(tree(s.prefix), installed)
            self.assertTrue(shell.running())


class Rollback(unittest.TestCase):
    def test_a_release_that_does_not_start_is_put_back(self):
        for kind in ("crash", "missing-library"):
            with self.subTest(kind), UpdateSession(f"update_rollback_{kind}", _context) as s:
                bad = broken_bundle(NEXT_BUNDLE, kind, s.tmp / f"{kind}.tar.gz")
                package = s.offer(bad, NEXT_VERSION)
                shell, _ = start(s, AUTO_BUNDLE)
                installed = tree(s.prefix)
                s.wait_for_box(PROMPT_TITLE)
                pages = version_pages(s, VERSION)
                s.press("Nu herstarten")
                self.assertEqual(shell.wait(), 0)

                # The old version is back in its folder, runs, and says so once.
                box = s.wait_for_box(ROLLED_BACK_TITLE)
                self.assertEqual(box["text"], [ROLLED_BACK_TEXT])
                s.poll(lambda: version_pages(s, VERSION) > pages, WAIT, "the old version's page")
                self.assertEqual(version_pages(s, NEXT_VERSION), 0)
                s.press(box["buttons"][0])
                self.assertEqual(tree(s.prefix), installed)
                self.assertEqual(sorted(os.listdir(s.prefix / "opt")), INSTALLED_NAMES)
                failed = failed_updates_file(s)
                self.assertEqual(failed.read_text(),
                                 hashlib.sha256(Path(bad).read_bytes()).hexdigest() + "\n")
                self.assertEqual(failed.stat().st_mode & 0o777, 0o600)

                # Its automatic check finds the same package and offers nothing.
                s.poll(lambda: s.requests_for(package) >= 2, WAIT, "the next automatic check")
                self.assertTrue(s.no_box_for(5))
                self.assertEqual(len(s.xwindows("Korvexa")), 1)

    def test_a_program_that_cannot_start_is_refused_before_anything_changes(self):
        with UpdateSession("update_refused_program", _context) as s:
            shell, window = start(s, MANUAL_BUNDLE)
            installed = tree(s.prefix)
            for kind in ("link", "missing", "not-executable"):
                bad = broken_bundle(NEXT_BUNDLE, kind, s.tmp / f"{kind}.tar.gz")
                s.offer(bad, NEXT_VERSION)
                s.check_for_updates(window)
                s.wait_for_box(PROMPT_TITLE)
                # The refusal is told at once: the prompt gives way to it.
                s.click_time("Nu herstarten")
                box = s.wait_for_box(ROLLED_BACK_TITLE)
                self.assertEqual(box["text"], [ROLLED_BACK_TEXT], kind)
                s.press(box["buttons"][0])
                self.assertTrue(shell.running(), kind)
                self.assertEqual(tree(s.prefix), installed, kind)
                # Asked again, the same package is not offered.
                s.check_for_updates(window)
                box = s.wait_for_box("Geen update")
                s.press(box["buttons"][0])
            self.assertEqual(len(failed_updates_file(s).read_text().split()), 3)

    def test_leftovers_go_at_the_next_start_and_look_alikes_stay(self):
        with UpdateSession("update_leftovers", _context) as s:
            s.offer_nothing_newer()
            s.install(MANUAL_BUNDLE)
            opt = s.prefix / "opt"
            ours = opt / ".korvexa.update-Ab3dE9"  # a killed install's, or an old bundle
            (ours / "bin").mkdir(parents=True)
            (ours / "bin/korvexa").write_text("old")
            outside = s.tmp / "outside"
            outside.mkdir()
            (outside / "keep").write_text("mine")
            (opt / ".korvexa.update-Lnk123").symlink_to(outside)
            (opt / ".korvexa.update-abc").mkdir()
            (opt / "korvexa-backup").mkdir()
            foreign = opt / ".korvexa.update-Other0"
            foreign.mkdir()
            os.chown(foreign, 65534, 65534)

            s.start_installed()
            s.wait_for_version_page(VERSION)
            s.poll(lambda: not ours.exists(), WAIT, "the leftover to go")
            self.assertEqual(sorted(os.listdir(opt)),
                             [".korvexa.update-Lnk123", ".korvexa.update-Other0",
                              ".korvexa.update-abc", "korvexa", "korvexa-backup",
                              "korvexa.install-record.json"])
            self.assertEqual((outside / "keep").read_text(), "mine")


class ManualCheck(unittest.TestCase):
    def test_nothing_newer(self):
        with UpdateSession("update_none", _context) as s:
            s.offer_nothing_newer()
            _, window = start(s, MANUAL_BUNDLE)
            s.check_for_updates(window)
            box = s.wait_for_box("Geen update")
            self.assertEqual(box["text"], [f"Je gebruikt de nieuwste versie van Korvexa ({VERSION})."])
            self.assertEqual(len(box["buttons"]), 1)
            s.press(box["buttons"][0])

    def test_server_down(self):
        with UpdateSession("update_server_down", _context) as s:
            s.offer(NEXT_BUNDLE, NEXT_VERSION)
            _, window = start(s, MANUAL_BUNDLE)
            s.stop_server()
            s.check_for_updates(window, confirm=False)
            box = s.wait_for_box("Controleren mislukt")
            self.assertEqual(box["text"], ["Controleren op updates is niet gelukt. Controleer je "
                                           "internetverbinding en probeer het later opnieuw."])

    def test_bad_signature_installs_nothing(self):
        with UpdateSession("update_bad_signature", _context) as s:
            # A real signature by the release key, but of another package.
            s.offer(NEXT_BUNDLE, NEXT_VERSION, signature=sign(AUTO_BUNDLE, NEXT_VERSION, s.tmp))
            _, window = start(s, MANUAL_BUNDLE)
            installed = tree(s.prefix)
            s.check_for_updates(window)
            box = s.wait_for_box("Bijwerken mislukt")
            self.assertEqual(box["text"], ["De nieuwe versie kon niet worden gedownload. "
                                           "Probeer het later opnieuw."])
            s.press(box["buttons"][0])
            self.assertEqual(tree(s.prefix), installed)

    def test_package_only_from_the_update_server_over_https(self):
        with UpdateSession("update_transport", _context) as s:
            package = s.offer(NEXT_BUNDLE, NEXT_VERSION)
            # The other test host has a valid certificate and the same server
            # behind it: only the shell's own rule keeps the download off it.
            plain = f"http://{PUBLIC_HOST}{package}"
            elsewhere = OTHER_ORIGIN + package
            for route, target in (("/desktop/to-plain", plain), ("/desktop/to-other", elsewhere)):
                s.server.routes[route] = lambda req, target=target: Response(
                    302, b"", headers=(("Location", target),))
            shell, window = start(s, MANUAL_BUNDLE)
            installed = tree(s.prefix)
            for what, url, asked in (
                    ("plain http", plain, None),
                    ("another host", elsewhere, None),
                    ("a redirect to plain http", PUBLIC_ORIGIN + "/desktop/to-plain",
                     "/desktop/to-plain"),
                    ("a redirect to another host", PUBLIC_ORIGIN + "/desktop/to-other",
                     "/desktop/to-other")):
                with self.subTest(what):
                    s.manifest["platforms"][PLATFORM_KEY]["url"] = url
                    s.check_for_updates(window)
                    box = s.wait_for_box("Bijwerken mislukt")
                    s.press(box["buttons"][0])
                    if asked:
                        self.assertEqual(s.requests_for(asked), 1)
                    self.assertEqual(s.requests_for(package), 0)
                    self.assertEqual(tree(s.prefix), installed)
                    self.assertTrue(shell.running())


if __name__ == "__main__":
    unittest.main()
