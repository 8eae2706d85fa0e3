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
  shell keeps running unchanged, and the next check offers the update again.
"""

import os
import tarfile
import unittest

from harness import LOGIN_COOKIE, SESSION_COOKIE, Response, cookies_of, signing_in
from https_fixtures import OTHER_ORIGIN, PUBLIC_HOST, PUBLIC_ORIGIN, enter_private_https
from update_fixtures import (AUTO_BUNDLE, MANUAL_BUNDLE, NEXT_BUNDLE, NEXT_VERSION, PLATFORM_KEY,
                             PROMPT_TEXT, PROMPT_TITLE, VERSION, UpdateSession, sign, tree)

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
            # update leaves alone; the launcher and the desktop entry stay.
            self.assertEqual(sorted(os.listdir(s.prefix / "opt")),
                             ["korvexa", "korvexa.install-record.json"])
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
