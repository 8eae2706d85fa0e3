"""The demo application as run-demo serves it: the pages the shell's menu and
shortcuts lead to, the downloads, the https mode, and run-demo's own usage."""

import http.client
import json
import os
import re
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(os.environ.get("KX_SOURCE_DIR", Path(__file__).resolve().parents[2]))
SERVER = SOURCE / "demo" / "server.py"
RUN_DEMO = SOURCE / "scripts" / "run-demo"
INSTALL_DEPS = SOURCE / "scripts" / "install-deps"


class Server:
    """demo/server.py on a free loopback port, for one test."""

    def __init__(self, *args):
        self.proc = subprocess.Popen(["/usr/bin/python3", str(SERVER), "--port", "0", *args],
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        match = re.fullmatch(r"ready (https?)://127\.0\.0\.1:(\d+)\n", line)
        if not match:
            self.proc.kill()
            raise AssertionError(f"the demo server said {line!r}")
        self.scheme, self.port = match.group(1), int(match.group(2))

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()

    def get(self, path, context=None):
        if context is None:
            conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        else:
            conn = http.client.HTTPSConnection("127.0.0.1", self.port, timeout=10,
                                               context=context)
        try:
            conn.request("GET", path)
            response = conn.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            conn.close()


class Pages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_the_pages_the_menu_and_the_shortcuts_open_exist(self):
        # The paths the shell opens for Handleiding (F1), Ondersteuning and
        # Instellingen (Ctrl+,), the page the shortcuts command (Ctrl+/) leads
        # to, and the downloads page.
        for path, heading in [("/dashboard/handleiding", "Handleiding"),
                              ("/dashboard/support", "Ondersteuning"),
                              ("/dashboard/instellingen", "Instellingen"),
                              ("/dashboard/sneltoetsen", "Sneltoetsen"),
                              ("/dashboard/downloads", "Downloads"),
                              ("/dashboard/bureaublad", "Bureaublad")]:
            status, headers, body = self.server.get(path)
            self.assertEqual(status, 200, path)
            self.assertIn(f"<h1>{heading}</h1>", body.decode(), path)
            self.assertIn("script-src 'self'", headers["Content-Security-Policy"])
        status, _, body = self.server.get("/dashboard/bestaat-niet")
        self.assertEqual(status, 404)

    def test_signing_in_sets_a_lasting_http_only_cookie_that_the_page_shows(self):
        status, _, body = self.server.get("/dashboard/inloggen")
        self.assertEqual(status, 200)
        self.assertIn('data-signed-in="false"', body.decode())
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        try:
            conn.request("POST", "/dashboard/inloggen", body="naam=An%20de%20Vries",
                         headers={"Content-Type": "application/x-www-form-urlencoded"})
            response = conn.getresponse()
            response.read()
            cookie = response.getheader("Set-Cookie")
        finally:
            conn.close()
        self.assertEqual(response.status, 303)
        self.assertRegex(cookie, r"^demo_sessie=[^;]+; Max-Age=31536000; Path=/; HttpOnly")
        # Plain http here: Secure only where the demo is served over https.
        self.assertNotIn("Secure", cookie)
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        try:
            conn.request("GET", "/dashboard/inloggen", headers={"Cookie": cookie.split(";")[0]})
            page = conn.getresponse().read().decode()
        finally:
            conn.close()
        self.assertIn('data-signed-in="true"', page)
        self.assertIn("An de Vries", page)
        # A malformed cookie is no sign-in, and a name with markup stays text.
        for cookie_header, signed_in in (("demo_sessie=zonder-tijd", "false"),
                                         ("demo_sessie=%3Cb%3E.1700000000", "true")):
            conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
            try:
                conn.request("GET", "/dashboard/inloggen", headers={"Cookie": cookie_header})
                page = conn.getresponse().read().decode()
            finally:
                conn.close()
            self.assertIn(f'data-signed-in="{signed_in}"', page, cookie_header)
            self.assertNotIn("<b>", page)

    def test_the_form_page_has_a_file_field_and_fields_with_and_without_spelling(self):
        _, _, body = self.server.get("/dashboard/formulier")
        page = body.decode()
        self.assertIn('type="file"', page)
        self.assertRegex(page, r'<textarea[^>]*lang="nl"[^>]*spellcheck="true"')
        self.assertIn('spellcheck="false"', page)
        self.assertIn('<script src="/static/form.js">', page)
        self.assertEqual(self.server.get("/static/form.js")[0], 200)

    def test_the_shortcuts_command_leads_to_the_shortcuts_page(self):
        bridge = (SOURCE / "demo" / "static" / "bridge.js").read_text()
        self.assertIn('shortcuts: "/dashboard/sneltoetsen"', bridge)

    def test_the_desktop_page_has_a_button_for_each_host_command(self):
        _, _, body = self.server.get("/dashboard/bureaublad")
        buttons = set(re.findall(r'<button type="button" data-command="([a-z_]+)"', body.decode()))
        self.assertEqual(buttons, {"desktop_set_title", "desktop_set_badge", "desktop_print",
                                   "desktop_notify"})

    def test_every_download_on_the_downloads_page_is_served_as_an_attachment(self):
        _, _, body = self.server.get("/dashboard/downloads")
        links = re.findall(r'<a href="(/exports/[^"]+)" download>', body.decode())
        self.assertGreaterEqual(len(links), 2)
        for link in links:
            status, headers, content = self.server.get(link)
            self.assertEqual(status, 200, link)
            name = link.rsplit("/", 1)[1]
            self.assertEqual(headers["Content-Disposition"], f'attachment; filename="{name}"')
            self.assertTrue(content)
        # Only the files it offers.
        self.assertEqual(self.server.get("/exports/../server.py")[0], 404)
        self.assertEqual(self.server.get("/exports/pages.py")[0], 404)


class Away(unittest.TestCase):
    def test_the_away_button_takes_the_server_off_the_network_then_it_listens_again(self):
        server = Server("--away-seconds", "3")
        try:
            status, _, body = server.get("/dashboard/verbinding")
            self.assertEqual(status, 200)
            self.assertIn('id="away"', body.decode())
            # A connection kept open from before ends with the server.
            kept = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            kept.request("GET", "/dashboard")
            kept.getresponse().read()

            conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            conn.request("POST", "/api/away")
            self.assertEqual(conn.getresponse().status, 202)
            conn.close()
            self.assertEqual(server.proc.stdout.readline(), "away 3 s\n")
            with self.assertRaises(ConnectionRefusedError):
                socket.create_connection(("127.0.0.1", server.port), timeout=10).close()
            with self.assertRaises((ConnectionError, http.client.HTTPException, OSError)):
                kept.request("GET", "/dashboard")
                kept.getresponse().read()
            kept.close()

            self.assertEqual(server.proc.stdout.readline(), "back\n")
            status, _, _ = server.get("/dashboard/facturen")
            self.assertEqual(status, 200)
        finally:
            server.close()

    def test_a_form_sent_on_the_connection_page_is_answered(self):
        server = Server()
        try:
            conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            conn.request("POST", "/dashboard/verbinding", body="omschrijving=x",
                         headers={"Content-Type": "application/x-www-form-urlencoded"})
            response = conn.getresponse()
            self.assertEqual(response.status, 200)
            self.assertIn("Het formulier is verstuurd.", response.read().decode())
            conn.close()
        finally:
            server.close()


class Https(unittest.TestCase):
    def test_with_a_certificate_the_demo_is_served_over_https_only(self):
        with tempfile.TemporaryDirectory() as work:
            cert, key = Path(work) / "demo.crt", Path(work) / "demo.key"
            subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                            "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                            "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                            "-keyout", key, "-out", cert],
                           check=True, capture_output=True)
            server = Server("--tls", str(cert), str(key))
            try:
                self.assertEqual(server.scheme, "https")
                context = ssl.create_default_context(cafile=str(cert))
                status, _, body = server.get("/dashboard", context)
                self.assertEqual(status, 200)
                self.assertIn("<h1>Overzicht</h1>", body.decode())
                # A plain-http client gets no page, and the server goes on.
                with self.assertRaises((http.client.HTTPException, ConnectionError)):
                    server.get("/dashboard")
                self.assertEqual(server.get("/favicon.ico", context)[0], 200)
            finally:
                server.close()


class Scripts(unittest.TestCase):
    def test_run_demo_help_is_a_usage_text(self):
        result = subprocess.run(["bash", str(RUN_DEMO), "--help"], capture_output=True, text=True,
                                timeout=30, env={"PATH": os.environ["PATH"]})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("Usage: scripts/run-demo"), result.stdout)
        self.assertIn("https://demo.korvexa.test", result.stdout)
        self.assertNotIn("set -euo", result.stdout)
        self.assertNotRegex(result.stdout, r"(?m)^#")
        # Unknown arguments: the usage on standard error, status 2, nothing built.
        bad = subprocess.run(["bash", str(RUN_DEMO), "--bogus"], capture_output=True, text=True,
                             timeout=30)
        self.assertEqual(bad.returncode, 2)
        self.assertIn("Usage: scripts/run-demo", bad.stderr)

    def test_install_deps_knows_its_purposes(self):
        help_text = subprocess.run(["bash", str(INSTALL_DEPS), "--help"], capture_output=True,
                                   text=True, timeout=30)
        self.assertEqual(help_text.returncode, 0)
        for purpose in ("run", "test", "fuzz"):
            self.assertRegex(help_text.stdout, rf"(?m)^  {purpose} ")
        bad = subprocess.run(["bash", str(INSTALL_DEPS), "nothing"], capture_output=True,
                             text=True, timeout=30)
        self.assertEqual(bad.returncode, 2)

    def test_running_the_demo_needs_no_fuzzing_or_test_toolchain(self):
        # What `install-deps run` would install: the lists as the script holds
        # them, read by bash itself.
        listing = subprocess.run(
            ["bash", "-c", f'source <(sed -n "/^build=(/,/^fuzz=(/p" "{INSTALL_DEPS}" | sed "\\$d")'
                           '; printf "%s\\n" "${build[@]}" "${run[@]}"'],
            capture_output=True, text=True, timeout=30, check=True)
        run = set(listing.stdout.split())
        self.assertIn("libwebkit2gtk-4.1-dev", run)
        self.assertIn("openssl", run)
        for heavy in ("clang-14", "libclang-rt-14-dev", "llvm-14", "libgtest-dev", "xvfb",
                      "weston"):
            self.assertNotIn(heavy, run)


if __name__ == "__main__":
    unittest.main()
