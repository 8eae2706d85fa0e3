"""Start-up: the main window, the configuration object, deep links at start, a
second start and a base URL that start-up refuses. Under Wayland the cases
that open the display run again; what the shell decides before it opens one
(its arguments, its options, its base URL) is the same under both display
systems."""

import os
import re
import shutil
import signal
import unittest
from pathlib import Path

import harness
from harness import Session, skip_under_wayland

SAME = "same under both display systems"

WIDTH, HEIGHT = 1360, 860
APP_GREEN = (0x2E, 0x7D, 0x32)  # the test page's background


def expected_config(start_path="/dashboard"):
    return {
        "base": f"http://127.0.0.1:{harness.PORT}",
        "platform": "linux",
        "startPath": start_path,
        "version": os.environ["KX_E2E_VERSION"],
    }


class StartUp(unittest.TestCase):
    def test_splash_enters_the_app_with_the_configuration_object(self):
        with Session("splash_enters_app") as s:
            s.start_shell()
            report = s.wait_for_report(lambda r: r.get("kind") == "page")
            self.assertEqual(report["path"], "/dashboard")
            self.assertEqual(report["config"], expected_config())
            self.assertTrue(report["frozen"])
            self.assertFalse(report["writable"])
            self.assertFalse(report["configurable"])
            self.assertFalse(report["replaced"], "the page replaced the configuration object")
            self.assertFalse(report["mutated"], "the page changed the configuration object")
            self.assertFalse(report["frameSeesConfig"], "a frame got the init script")
            # The splash page replaced itself: going back does not return to it.
            # The second entry is the shell's own, at the page's address, which
            # keeps scripts from closing the main window.
            self.assertEqual(report["historyLength"], 2)
            self.assertEqual((report["innerWidth"], report["innerHeight"]), (WIDTH, HEIGHT))

            probe = s.wait_for_request(lambda r: r["path"].startswith("/favicon.ico?desktop="))
            self.assertEqual(probe["method"], "GET")
            # Its connection was open before the splash page sent it: the shell
            # had the engine open it while the page's process started, with a
            # load the shell refused, so nothing was asked for on the way.
            sent_ms = int(probe["path"].rsplit("=", 1)[1])
            self.assertLess(probe["connection_accepted_wall"] * 1000, sent_ms)
            self.assertIs(s.server.requests[0], probe)

            # The window keeps the shell's title, whatever the page calls itself.
            window = s.wait_for_window("Korvexa")
            self.assertEqual((window.width, window.height), (WIDTH, HEIGHT))
            self.assertEqual([w.title for w in s.windows()], ["Korvexa"])
            if s.wayland:
                return  # no program may look at the screen there
            # And the user sees the app's page (green) filling the window.
            inside = (window.x, window.y, window.x + window.width, window.y + window.height)

            def app_shown():
                shot = s.screenshot("app")
                green = shot.count(lambda r, g, b: harness.near((r, g, b), APP_GREEN), inside)
                return green > 0.99 * WIDTH * HEIGHT

            s.poll(app_shown, 10, "the app's page on screen", 0.5)

    @skip_under_wayland(SAME)
    def test_deep_link_at_start_opens_the_app_there(self):
        with Session("deep_link_start") as s:
            s.start_shell(["korvexa://dashboard/facturen?jaar=2024"])
            report = s.wait_for_report(lambda r: r.get("kind") == "page")
            self.assertEqual(report["path"], "/dashboard/facturen?jaar=2024")
            self.assertEqual(report["config"], expected_config("/dashboard/facturen?jaar=2024"))

    @skip_under_wayland(SAME)
    def test_arguments_that_are_not_one_deep_link_give_the_dashboard(self):
        for args in (["korvexa://settings"], ["https://evil.example/dashboard/x"],
                     ["korvexa://dashboard/a", "korvexa://dashboard/b"]):
            with self.subTest(args=args), Session("no_deep_link") as s:
                s.start_shell(args)
                report = s.wait_for_report(lambda r: r.get("kind") == "page")
                self.assertEqual(report["path"], "/dashboard")
                self.assertEqual(report["config"]["startPath"], "/dashboard")

    def test_second_start_ends_with_status_0_without_a_window(self):
        with Session("second_start") as s:
            first = s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "page")
            s.wait_for_window("Korvexa")
            for args in ([], ["korvexa://dashboard/facturen"]):
                second = s.start_shell(args)
                self.assertEqual(second.wait(timeout=20), 0, second.stderr)
                self.assertEqual(len(s.windows("Korvexa")), 1)
                self.assertEqual(s.shell_leftovers(second, timeout=2), [])
            self.assertTrue(first.running())

    def test_ten_starts_at_once_leave_one_shell_with_one_window(self):
        with Session("ten_at_once") as s:
            shells = [s.start_shell() for _ in range(10)]
            s.wait_for_report(lambda r: r.get("kind") == "page")
            s.wait_for_window("Korvexa")
            s.poll(lambda: sum(not shell.running() for shell in shells) >= 9, 60,
                   "nine of the ten starts to end")
            ended = [shell.wait() for shell in shells if not shell.running()]
            self.assertEqual(ended, [0] * 9, [shell.stderr for shell in shells])
            self.assertEqual(len(s.windows("Korvexa")), 1)

    @skip_under_wayland(SAME)
    def test_version_and_help_alone_answer_in_dutch_without_a_window_or_a_hand_over(self):
        usage_start = "Gebruik: korvexa [KOPPELING]\n"
        with Session("info_options") as s:
            def ask(option):
                shell = s.start_shell([option])
                self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)
                self.assertEqual(shell.stderr, "")
                self.assertEqual(s.shell_leftovers(shell, timeout=2), [])
                return shell.stdout

            # No shell runs: nothing starts.
            self.assertEqual(ask("--version"), f"Korvexa {os.environ['KX_E2E_VERSION']}\n")
            help_text = ask("--help")
            self.assertTrue(help_text.startswith(usage_start), help_text)
            self.assertIn("--version", help_text)
            self.assertEqual(s.windows("Korvexa"), [])
            self.assertEqual(s.server.requests, [])

            # A shell runs: the same answers, and it hears nothing of them.
            first = s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "page")
            s.wait_for_window("Korvexa")
            self.assertEqual(ask("--version"), f"Korvexa {os.environ['KX_E2E_VERSION']}\n")
            self.assertEqual(ask("--help"), help_text)
            self.assertEqual(len(s.windows("Korvexa")), 1)
            self.assertTrue(first.running())
            self.assertEqual(first.stdout, "")

    @skip_under_wayland(SAME)
    def test_arguments_shaped_like_options_are_only_arguments(self):
        with Session("option_arguments") as s:
            first = s.start_shell(["--help", "--version"])
            report = s.wait_for_report(lambda r: r.get("kind") == "page")
            self.assertEqual(report["path"], "/dashboard")
            s.wait_for_window("Korvexa")
            # --version and --help count only alone; beside anything else they
            # are arguments like any other.
            for args in (["--help-all"], ["--help", "korvexa://dashboard/x"], ["--version", ""],
                         ["-h"], ["--display=x"], ["--gapplication-service"], ["-e"]):
                with self.subTest(args=args):
                    second = s.start_shell(args)
                    self.assertEqual(second.wait(timeout=20), 0, second.stderr)
                    self.assertEqual(second.stdout, "")
                    self.assertEqual(len(s.windows("Korvexa")), 1)
            self.assertTrue(first.running())

    @skip_under_wayland(SAME)
    def test_a_second_start_gives_up_on_a_running_shell_that_does_not_answer(self):
        with Session("hung_first") as s:
            first = s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "page")
            s.wait_for_window("Korvexa")
            first.signal(signal.SIGSTOP)
            try:
                second = s.start_shell()
                self.assertNotEqual(second.wait(timeout=30), 0)
                self.assertEqual(second.stderr, "Korvexa draait al, maar reageert niet. "
                                                "Sluit Korvexa en start het opnieuw.\n")
            finally:
                first.signal(signal.SIGCONT)
            self.assertEqual(len(s.windows("Korvexa")), 1)
            self.assertTrue(first.running())

    def test_without_a_session_bus_the_shell_runs_alone(self):
        with Session("no_bus") as s:
            env = dict(s.env, DBUS_SESSION_BUS_ADDRESS=f"unix:path={s.tmp}/no-bus")
            shell = s.start_shell(env=env)
            report = s.wait_for_report(lambda r: r.get("kind") == "page")
            self.assertEqual(report["path"], "/dashboard")
            s.wait_for_window("Korvexa")
            self.assertTrue(shell.running())

    @skip_under_wayland(SAME)
    def test_a_refused_base_url_ends_start_up_before_anything_exists(self):
        with Session("bad_base_url") as s:
            # Without a display or a bus it must still fail only for its URL ...
            bare = {k: v for k, v in s.env.items()
                    if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
            shell = s.start_shell(binary=harness.BAD_URL_SHELL, env=bare)
            self.assertNotEqual(shell.wait(timeout=20), 0)
            self.assertEqual(shell.stderr,
                             "KORVEXA_URL moet https zijn (of http op localhost bij ontwikkelen)\n")
            # ... and with them it opens no window and writes no state.
            shell = s.start_shell(binary=harness.BAD_URL_SHELL)
            self.assertNotEqual(shell.wait(timeout=20), 0)
            self.assertIn("KORVEXA_URL moet https zijn", shell.stderr)
            self.assertEqual(s.windows(), [])
            self.assertFalse(os.path.exists(s.state_file))
            self.assertEqual(s.server.requests, [])

    def test_a_failed_start_says_why_in_dutch_with_the_technical_cause_below(self):
        incomplete = ("Korvexa kon niet starten: een deel van het programma ontbreekt of is "
                      "beschadigd. Installeer Korvexa opnieuw.\n")
        unloadable = ("Korvexa kon niet starten: een onderdeel van het systeem dat Korvexa nodig "
                      "heeft, ontbreekt of past niet bij deze versie van Korvexa.\n")
        with Session("failed_starts") as s:
            name = os.path.basename(harness.SHELL)

            def launcher_with(module_bytes):
                """A copy of the launcher in a folder of its own, with these
                bytes as the shell module beside it (None: no module)."""
                folder = s.tmp / f"install-{len(os.listdir(s.tmp))}" / "bin"
                folder.mkdir(parents=True)
                shutil.copy2(harness.SHELL, folder / name)
                if module_bytes is not None:
                    (folder / f"{name}-shell.so").write_bytes(module_bytes)
                return folder / name

            no_display = {k: v for k, v in s.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            missing = launcher_with(None)
            not_elf = launcher_with(b"not a shared object\n" * 64)
            no_entry = launcher_with(Path("/usr/lib/x86_64-linux-gnu/libz.so.1").read_bytes())
            # The module of this build, needing a library by a soname this
            # system does not have: what a bundle built on one Debian release
            # meets on the next.
            module_path = Path(harness.SHELL).parent / f"{name}-shell.so"
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]",
                                s.run(["readelf", "-d", str(module_path)]).stdout)
            known = s.run(["/usr/sbin/ldconfig", "-p"]).stdout
            gone, absent = next((lib, lib[:-1] + ("8" if lib.endswith("9") else "9"))
                                for lib in needed if lib[-1].isdigit()
                                and not lib.startswith(("libc.", "libm.", "libgcc", "libstdc"))
                                and (lib[:-1] + ("8" if lib.endswith("9") else "9")) not in known)
            module = module_path.read_bytes()
            self.assertEqual(module.count(gone.encode() + b"\0"), 1)
            other_release = launcher_with(module.replace(gone.encode() + b"\0",
                                                         absent.encode() + b"\0"))
            cases = [
                # The display the user's session should have is not there.
                ("no display", harness.SHELL, no_display,
                 "Korvexa kon niet starten: er is geen beeldscherm beschikbaar.\n"
                 "Technische details: cannot open the display\n"),
                # A damaged install: the shell module is gone, or is no shell module.
                ("missing module", missing, s.env,
                 incomplete + f"Technische details: cannot find the shell module "
                 f"({missing.parent}/{name}-shell.so, "
                 f"{missing.parent}/../lib/korvexa/{name}-shell.so)\n"),
                ("module without entry", no_entry, s.env,
                 incomplete + f"Technische details: the shell module has no entry point: "
                 f"{no_entry.parent}/{name}-shell.so\n"),
                # The module cannot be loaded (on another release: a library it
                # needs is missing).
                ("module not loadable", not_elf, s.env,
                 unloadable + f"Technische details: cannot load the shell: "
                 f"{not_elf.parent}/{name}-shell.so: invalid ELF header\n"),
                ("library missing", other_release, s.env,
                 unloadable + f"Technische details: cannot load the shell: {absent}: "
                 "cannot open shared object file: No such file or directory\n"),
            ]
            for what, binary, env, expected in cases:
                with self.subTest(what):
                    shell = s.start_shell(binary=str(binary), env=env)
                    self.assertNotEqual(shell.wait(timeout=30), 0)
                    self.assertEqual(shell.stderr, expected)
            self.assertEqual(s.windows(), [])
            self.assertFalse(os.path.exists(s.state_file))

if __name__ == "__main__":
    unittest.main()
