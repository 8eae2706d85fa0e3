"""The packaging scripts against real files.

- set-package-kind writes the kind that the executable then reads, and the
  Debian package (cpack) carries "deb" while the build tree keeps "unknown";
- the shell's user bundle has the promised layout, carries "bundle", and comes
  out the same when made twice; a library without a Debian 13 name stops it, and
  only an instrumented build's test bundle may need the sanitizer runtimes;
- install-bundle installs and registers a bundle, replaces an install whole, and
  refuses hostile bundles and odd arguments with the installed files unchanged;
  --uninstall removes what installs wrote and nothing the user owns or changed,
  whatever the install record says;
- publish signs and writes a manifest that the shell's own reader and verifier
  accept, and refuses a version that is not newer than the published one.
"""

import base64
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest
from pathlib import Path

import hostile_bundles

SOURCE = Path(os.environ["KX_SOURCE_DIR"])
PACKAGING = SOURCE / "packaging"
SET_KIND = PACKAGING / "linux" / "set-package-kind"
MAKE_BUNDLE = PACKAGING / "linux" / "make-bundle"
INSTALL = PACKAGING / "linux" / "install-bundle"
PUBLISH = PACKAGING / "publish"
KIND_TOOL = os.environ["KX_PACKAGE_KIND_TOOL"]
VERIFY = os.environ["KX_VERIFY_MANIFEST"]
BUNDLE = Path(os.environ["KX_TEST_BUNDLE"])
# A build compiled with -fsanitize makes its test bundles with --instrumented.
INSTRUMENTED = os.environ["KX_INSTRUMENTED_BUILD"] == "ON"
MAKE_TEST_BUNDLE = [MAKE_BUNDLE, "--instrumented"] if INSTRUMENTED else [MAKE_BUNDLE]
VERSION = os.environ["KX_VERSION"]
APP_ID = "nl.korvexa.desktop"
SECTION = ".korvexa_package_kind"


def run(argv, **kwargs):
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True, **kwargs)


def section_bytes(executable):
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "section"
        subprocess.run(["objcopy", "-O", "binary", f"--only-section={SECTION}", executable, out],
                       check=True)
        return out.read_bytes()


def tree(root):
    """Every entry below root: type, mode and content (or link target)."""
    result = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = Path(folder) / name
            st = path.lstat()
            if path.is_symlink():
                what = ("link", os.readlink(path))
            elif path.is_dir():
                what = ("dir", st.st_mode & 0o7777)
            else:
                what = ("file", st.st_mode & 0o7777, hashlib.sha256(path.read_bytes()).hexdigest())
            result[str(path.relative_to(root))] = what
    return result


class PackageKind(unittest.TestCase):
    def test_packaging_writes_the_kind_the_executable_reads(self):
        self.assertEqual(run([KIND_TOOL], check=True).stdout, "unknown\n")
        before = Path(KIND_TOOL).read_bytes()
        with tempfile.TemporaryDirectory() as tmp:
            for kind in ("bundle", "deb", "nsis", "msi"):
                out = Path(tmp) / kind
                run([SET_KIND, KIND_TOOL, kind, out], check=True)
                self.assertEqual(run([out], check=True).stdout, kind + "\n")
                self.assertEqual(section_bytes(out), kind.encode().ljust(32, b"\0"))
            # In place, as the Debian package's staged copy is marked.
            again = Path(tmp) / "again"
            shutil.copy(Path(tmp) / "bundle", again)
            run([SET_KIND, again, "deb", again], check=True)
            self.assertEqual(run([again], check=True).stdout, "deb\n")
        # The build tree's executable is never touched.
        self.assertEqual(Path(KIND_TOOL).read_bytes(), before)

    def test_refuses_an_unknown_kind_and_an_executable_without_the_marker(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = Path(tmp) / "out"
            self.assertEqual(run([SET_KIND, KIND_TOOL, "evil", out]).returncode, 2)
            self.assertNotEqual(run([SET_KIND, "/bin/true", "bundle", out]).returncode, 0)
            self.assertFalse(out.exists())


class Bundle(unittest.TestCase):
    def test_layout(self):
        top = f"korvexa-{VERSION}"
        self.assertEqual(BUNDLE.name, f"korvexa-{VERSION}-linux-x86_64.tar.gz")
        self.assertEqual(BUNDLE.read_bytes()[:2], b"\x1f\x8b")
        with tarfile.open(BUNDLE, "r:gz") as archive:
            members = {m.name: m for m in archive.getmembers()}
            icons = [f"share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png"
                     for s in (16, 24, 32, 48, 64, 128, 256, 512)]
            icons += [f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                      f"share/icons/hicolor/symbolic/apps/{APP_ID}-symbolic.svg"]
            needs = archive.extractfile(f"{top}/REQUIREMENTS").read().decode()
            files = ["bin/korvexa", "lib/korvexa/korvexa-shell.so", "install-bundle",
                     "REQUIREMENTS",
                     f"share/applications/{APP_ID}.desktop",
                     f"share/metainfo/{APP_ID}.metainfo.xml", *icons]
            self.assertEqual({n for n, m in members.items() if m.isfile()},
                             {f"{top}/{f}" for f in files})
            self.assertTrue(all(n == top or n.startswith(top + "/") for n in members))
            self.assertTrue(all(m.isfile() or m.isdir() for m in members.values()))
            self.assertTrue(all(m.uid == 0 and m.gid == 0 for m in members.values()))
            self.assertEqual(len({m.mtime for m in members.values()}), 1)
            for name in ("bin/korvexa", "install-bundle"):
                self.assertEqual(members[f"{top}/{name}"].mode & 0o777, 0o755, name)
            self.assertEqual(members[f"{top}/REQUIREMENTS"].mode & 0o777, 0o644)
            self.assertIn("Recommended, for Dutch spelling help in text fields (Debian 12 and 13):"
                          "\n  hunspell-nl\n", needs)

            def text(name):
                return archive.extractfile(f"{top}/{name}").read().decode()

            with tempfile.TemporaryDirectory() as tmp:
                shell = Path(tmp) / "korvexa-shell.so"
                shell.write_bytes(archive.extractfile(f"{top}/lib/korvexa/korvexa-shell.so").read())
                self.assertEqual(section_bytes(shell), b"bundle".ljust(32, b"\0"))
                launcher = Path(tmp) / "korvexa"
                launcher.write_bytes(archive.extractfile(f"{top}/bin/korvexa").read())
                # Debug information stays behind.
                for binary in (shell, launcher):
                    sections = run(["readelf", "-SW", binary], check=True).stdout
                    self.assertNotIn(".debug_info", sections)
                desktop = Path(tmp) / f"{APP_ID}.desktop"
                desktop.write_text(text(f"share/applications/{APP_ID}.desktop"))
                if shutil.which("desktop-file-validate"):
                    check = run(["desktop-file-validate", desktop])
                    self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            self.assertIn("MimeType=x-scheme-handler/korvexa;", text(
                f"share/applications/{APP_ID}.desktop"))
            self.assertIn(f'<release version="{VERSION}" date=',
                          text(f"share/metainfo/{APP_ID}.metainfo.xml"))
            self.assertEqual(text("install-bundle"), INSTALL.read_text())
            self.check_libraries(archive, top, needs)

    def check_libraries(self, archive, top, needs):
        """Each library the launcher and the shell need comes from a package of
        the Debian 12 list (this machine is Debian 12), none is ICU, and
        neither looks in the bundle for libraries; the Debian 13 list is the
        same packages under their Debian 13 names. An instrumented build's
        bundle says so, lists the sanitizer runtimes apart and has no Debian 13
        list."""
        lists = {release: requirement_list(needs, f"Debian {release} (")
                 for release in ("12", "13")}
        lists["sanitizers"] = requirement_list(needs, "The sanitizer runtimes")
        self.assertEqual(bool(lists["sanitizers"]), INSTRUMENTED)
        self.assertEqual("An instrumented build" in needs, INSTRUMENTED)
        self.assertIn("libgtk-3-0", lists["12"])
        if not INSTRUMENTED:
            self.assertIn("libgtk-3-0t64", lists["13"])
            self.assertEqual(len(lists["12"]), len(lists["13"]))
        self.assertFalse([p for p in lists["12"] + lists["13"] if p.startswith("libicu")])
        with tempfile.TemporaryDirectory() as tmp:
            archive.extractall(tmp, members=[m for m in archive.getmembers()
                                             if m.isfile() and "/share/" not in m.name])
            root = Path(tmp) / top
            for binary in ("bin/korvexa", "lib/korvexa/korvexa-shell.so"):
                dynamic = run(["readelf", "-dW", root / binary], check=True).stdout
                self.assertNotRegex(dynamic, r"\((RUNPATH|RPATH)\)", binary)
                self.assertNotIn("libicu", dynamic, binary)
                resolved = {}
                for line in run(["ldd", root / binary], check=True).stdout.splitlines():
                    name, arrow, rest = line.strip().partition(" => ")
                    if arrow:
                        resolved[name] = rest.split(" (")[0]
                for soname in re.findall(r"\(NEEDED\).*\[(.*)\]", dynamic):
                    with self.subTest(binary=binary, soname=soname):
                        path = resolved[soname]
                        owner = None
                        for candidate in (path, "/usr" + path, path.removeprefix("/usr")):
                            found = run(["dpkg-query", "-S", candidate])
                            if found.returncode == 0:
                                owner = found.stdout.split(":")[0]
                                break
                        self.assertIn(owner, lists["12"] + lists["sanitizers"])

    def test_the_same_input_makes_the_same_bundle(self):
        with tempfile.TemporaryDirectory() as tmp:
            pieces = [Path(tmp) / "launcher", Path(tmp) / "shell.so"]
            with tarfile.open(BUNDLE, "r:gz") as archive:
                for piece, name in zip(pieces, ("bin/korvexa", "lib/korvexa/korvexa-shell.so")):
                    piece.write_bytes(archive.extractfile(f"korvexa-{VERSION}/{name}").read())
            outs = [Path(tmp) / f"{i}.tar.gz" for i in range(2)]
            for out in outs:
                run([*MAKE_TEST_BUNDLE, *pieces, VERSION, SOURCE, out], check=True)
            self.assertEqual(outs[0].read_bytes(), outs[1].read_bytes())

    def test_a_library_without_a_debian13_name_stops_the_bundle(self):
        """Pieces built here with GCC: the sanitizer runtimes, like any library
        without a Debian 13 name, stop a bundle unless it is an instrumented
        build's test bundle, which lists them apart."""
        sanitizers, zlib = ["-fsanitize=address,undefined"], ["-DKX_ZLIB", "-l:libz.so.1"]
        cases = [
            # (compiler flags, --instrumented, the package it stops at)
            (sanitizers, False, "libasan8"),
            (zlib, False, "zlib1g"),
            (sanitizers + zlib, True, None),
        ]
        for flags, instrumented, stops_at in cases:
            with self.subTest(flags=flags, instrumented=instrumented), \
                    tempfile.TemporaryDirectory() as tmp:
                launcher, module = gcc_pieces(Path(tmp), flags)
                out = Path(tmp) / "bundle.tar.gz"
                made = run([MAKE_BUNDLE, *(["--instrumented"] if instrumented else []),
                            launcher, module, VERSION, SOURCE, out])
                if stops_at:
                    self.assertNotEqual(made.returncode, 0)
                    self.assertIn(f"which Debian 13 package stands for {stops_at}?", made.stderr)
                    # Nothing left behind, not even half a bundle.
                    self.assertEqual(sorted(os.listdir(tmp)), ["launcher", "pieces.c", "shell.so"])
                    continue
                self.assertEqual(made.returncode, 0, made.stderr)
                with tarfile.open(out, "r:gz") as archive:
                    needs = archive.extractfile(f"korvexa-{VERSION}/REQUIREMENTS").read().decode()
                self.assertIn("An instrumented build (sanitizers), made for tests: "
                              "not to be shipped.", needs)
                self.assertEqual(sorted(requirement_list(needs, "The sanitizer runtimes")),
                                 ["libasan8", "libubsan1"])
                self.assertEqual(sorted(requirement_list(needs, "Debian 12 (")),
                                 ["libc6", "zlib1g"])
                self.assertEqual(requirement_list(needs, "Debian 13 ("), [])


def requirement_list(needs, heading):
    """The packages of the REQUIREMENTS list under the heading that starts so."""
    block = re.search(rf"^{re.escape(heading)}[^\n]*:\n((?:  \S.*\n)+)", needs, re.M)
    return [line.split()[0] for line in block.group(1).splitlines()] if block else []


PIECES_C = """
__attribute__((used, section(".korvexa_package_kind"))) const volatile char kind[32] = "unknown";
#ifdef KX_ZLIB
const char *zlibVersion(void);
int piece(void) { return zlibVersion()[0]; }
#else
int piece(void) { return kind[0]; }
#endif
#ifdef KX_MAIN
int main(void) { return piece() == 0; }
#endif
"""


def gcc_pieces(folder, flags):
    """A launcher and a module with the package-kind marker, built with flags."""
    source = folder / "pieces.c"
    source.write_text(PIECES_C)
    launcher, module = folder / "launcher", folder / "shell.so"
    # The flags come last, where a library must stand to be linked.
    run(["gcc", "-DKX_MAIN", "-o", launcher, source, *flags], check=True)
    run(["gcc", "-shared", "-fPIC", "-o", module, source, *flags], check=True)
    return launcher, module


class DebianPackage(unittest.TestCase):
    def test_cpack_marks_the_packaged_executable_deb(self):
        config = Path(os.environ["KX_BUILD_DIR"]) / "CPackConfig.cmake"
        shell = Path(os.environ["KX_SHELL"])
        with tempfile.TemporaryDirectory() as tmp:
            run(["cpack", "-G", "DEB", "--config", config, "-B", tmp], check=True, cwd=tmp)
            [deb] = Path(tmp).glob("korvexa-desktop_*_amd64.deb")
            run(["dpkg-deb", "-x", deb, Path(tmp) / "root"], check=True)
            self.assertEqual(run(["dpkg-deb", "-f", deb, "Recommends"], check=True).stdout.strip(),
                             "hunspell-nl")
            root = Path(tmp) / "root"
            self.assertEqual(section_bytes(root / "usr/lib/korvexa/korvexa-shell.so"),
                             b"deb".ljust(32, b"\0"))
            self.assertTrue((root / "usr/bin/korvexa").is_file())
            self.assertIn("MimeType=x-scheme-handler/korvexa;",
                          (root / f"usr/share/applications/{APP_ID}.desktop").read_text())
        self.assertEqual(section_bytes(shell), b"unknown".ljust(32, b"\0"))


# --- install-bundle ---------------------------------------------------------------------

DESKTOP_ENTRY = (PACKAGING / "linux" / f"{APP_ID}.desktop").read_text()
ICON = (SOURCE / "icons" / "32x32.png").read_bytes()


def entry(name, kind="file", data=b"", mode=0o644, link=""):
    return (name, kind, data, mode, link)


def good_entries(version, top=None):
    top = top or f"korvexa-{version}"
    return [
        entry(top, "dir", mode=0o755),
        entry(f"{top}/bin", "dir", mode=0o755),
        entry(f"{top}/bin/korvexa", data=f"#!/bin/sh\necho {version}\n".encode(), mode=0o755),
        entry(f"{top}/lib/libkx.so.1", data=version.encode()),
        entry(f"{top}/lib/libkx.so", "link", link="libkx.so.1"),
        entry(f"{top}/share/applications/{APP_ID}.desktop", data=DESKTOP_ENTRY.encode()),
        entry(f"{top}/share/icons/hicolor/32x32/apps/{APP_ID}.png", data=ICON),
        entry(f"{top}/only-in-{version}", data=b"x"),
    ]


def write_bundle(path, entries):
    with tarfile.open(path, "w:gz", format=tarfile.GNU_FORMAT) as archive:
        for name, kind, data, mode, link in entries:
            info = tarfile.TarInfo(name)
            info.mode = mode
            if kind == "dir":
                info.type = tarfile.DIRTYPE
                archive.addfile(info)
            elif kind == "file":
                info.size = len(data)
                archive.addfile(info, io.BytesIO(data))
            else:
                info.type = {"link": tarfile.SYMTYPE, "hard": tarfile.LNKTYPE,
                             "fifo": tarfile.FIFOTYPE, "char": tarfile.CHRTYPE}[kind]
                info.linkname = link
                archive.addfile(info)
    return path


class InstallBundle(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="kx-install-bundle-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        home = self.tmp / "home"
        # A prefix a shell would split and a desktop entry must quote.
        self.prefix = self.tmp / "Jan's \"apps\" $HOME"
        # The desktop reads the prefix's share folder, as it must for the
        # association to be set.
        self.env = {"PATH": "/usr/bin:/bin", "HOME": str(home),
                    "XDG_DATA_HOME": str(home / ".local/share"),
                    "XDG_CONFIG_HOME": str(home / ".config"),
                    "XDG_DATA_DIRS": f"{self.prefix}/share:/usr/share"}
        for d in ("home/.local/share", "home/.config"):
            (self.tmp / d).mkdir(parents=True)

    def install(self, *args):
        return run([INSTALL, *args], env=self.env, stdin=subprocess.DEVNULL)

    def bundle(self, name, entries):
        return write_bundle(self.tmp / name, entries)

    def test_installs_registers_and_replaces_an_install_whole(self):
        first = self.bundle("v1.tar.gz", good_entries("0.1.1"))
        result = self.install(first, self.prefix)
        self.assertEqual(result.returncode, 0, result.stderr)
        launcher = self.prefix / "bin" / "korvexa"
        installed = self.prefix / "opt" / "korvexa"
        self.assertEqual(os.readlink(launcher), str(installed / "bin" / "korvexa"))
        self.assertEqual(run([launcher], check=True).stdout, "0.1.1\n")
        self.assertEqual(os.readlink(installed / "lib" / "libkx.so"), "libkx.so.1")

        # The desktop reads the entry: the launcher, whatever its path holds,
        # for korvexa: links.
        desktop = self.prefix / "share" / "applications" / f"{APP_ID}.desktop"
        check = run(["/usr/bin/python3", "-c", """
import sys, json
from gi.repository import Gio, GLib
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
print(json.dumps([GLib.shell_parse_argv(info.get_string("Exec"))[1],
                  info.get_string("MimeType")]))
""", desktop], env=self.env, check=True)
        argv, mime = json.loads(check.stdout)
        self.assertEqual(argv, [str(launcher), "%u"])
        self.assertEqual(mime, "x-scheme-handler/korvexa;")
        self.assertEqual(
            (self.prefix / f"share/icons/hicolor/32x32/apps/{APP_ID}.png").read_bytes(), ICON)
        if shutil.which("xdg-mime"):
            mimeapps = (Path(self.env["XDG_CONFIG_HOME"]) / "mimeapps.list").read_text()
            self.assertIn(f"x-scheme-handler/korvexa={APP_ID}.desktop", mimeapps)

        second = self.bundle("v2.tar.gz", good_entries("0.1.2"))
        result = self.install(second, self.prefix)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(run([launcher], check=True).stdout, "0.1.2\n")
        self.assertFalse((installed / "only-in-0.1.1").exists())
        self.assertTrue((installed / "only-in-0.1.2").exists())
        # Nothing left beside the install.
        self.assertEqual(sorted(os.listdir(self.prefix / "opt")),
                         ["korvexa", "korvexa.install-record.json"])

    def test_refuses_hostile_bundles_and_leaves_the_install_as_it_was(self):
        self.assertEqual(self.install(self.bundle("v1.tar.gz", good_entries("0.1.1")),
                                      self.prefix).returncode, 0)
        before = tree(self.tmp)
        top = "korvexa-0.1.2"
        good = good_entries("0.1.2")
        cases = {
            "dot-dot": good + [entry(f"{top}/../escaped", data=b"x")],
            "dot-dot inside": good + [entry(f"{top}/bin/../../escaped", data=b"x")],
            "absolute": good + [entry("/tmp/kx-escaped", data=b"x")],
            "link out": good + [entry(f"{top}/out", "link", link="../../..")],
            "absolute link": good + [entry(f"{top}/passwd", "link", link="/etc/passwd")],
            "through a link": good + [entry(f"{top}/inside", "link", link="bin"),
                                      entry(f"{top}/inside/other", data=b"x")],
            "hard link": good + [entry(f"{top}/hard", "hard", link=f"{top}/bin/korvexa")],
            "fifo": good + [entry(f"{top}/fifo", "fifo")],
            "device": good + [entry(f"{top}/dev", "char")],
            "second top folder": good + [entry("other", "dir", mode=0o755)],
            "file on top": good + [entry("README", data=b"x")],
            "twice": good + [entry(f"{top}/bin/korvexa", data=b"#!/bin/sh\n", mode=0o755)],
            "folder, then a file": good + [entry(f"{top}/share", data=b"x")],
            "odd name": good + [entry(f"{top}/a\nb", data=b"x")],
            "no bin/korvexa": [e for e in good if not e[0].endswith("bin/korvexa")],
            "not executable": [e if not e[0].endswith("bin/korvexa") else
                               entry(e[0], data=e[2], mode=0o644) for e in good],
            "empty": [],
        }
        for name, entries in cases.items():
            with self.subTest(name):
                result = self.install(self.bundle("bad.tar.gz", entries), self.prefix)
                self.assertEqual(result.returncode, 2, result.stderr)
                (self.tmp / "bad.tar.gz").unlink()
                self.assertEqual(tree(self.tmp), before)
                self.assertFalse(Path("/tmp/kx-escaped").exists())

        whole = self.bundle("good.tar.gz", good).read_bytes()
        (self.tmp / "good.tar.gz").unlink()
        before = tree(self.tmp)
        for name, data in {"not gzip": b"PK\x03\x04" + whole[4:],
                           "truncated gzip": whole[:len(whole) // 2],
                           "gzip of no tar": __import__("gzip").compress(b"no tar here" * 99)}.items():
            with self.subTest(name):
                bad = self.tmp / "bad.tar.gz"
                bad.write_bytes(data)
                result = self.install(bad, self.prefix)
                self.assertEqual(result.returncode, 2, result.stderr)
                bad.unlink()
                self.assertEqual(tree(self.tmp), before)

    def test_link_chains_are_judged_as_the_shells_own_update_install_judges_them(self):
        """The hostile bundles the update install's unit test gets too."""
        self.assertEqual(self.install(self.bundle("v1.tar.gz", good_entries("0.1.1")),
                                      self.prefix).returncode, 0)
        # Where each escaping link of these bundles would end.
        outside = self.prefix / hostile_bundles.OUTSIDE
        outside.write_bytes(b"the user's own file")
        installed = self.prefix / "opt" / "korvexa"
        launcher = self.prefix / "bin" / "korvexa"
        for expect, name, entries in hostile_bundles.CASES:
            with self.subTest(name):
                before = tree(self.tmp)
                bundle = hostile_bundles.write_bundle(self.tmp / "case.tar.gz", entries)
                result = self.install(bundle, self.prefix)
                bundle.unlink()
                if expect == "refused":
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertEqual(tree(self.tmp), before)
                    continue
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(run([launcher], check=True).stdout,
                                 hostile_bundles.LAUNCHER_OUTPUT)
                for folder, dirs, files in os.walk(installed):
                    for link in dirs + files:
                        path = Path(folder) / link
                        if path.is_symlink():
                            self.assertTrue(path.resolve().is_relative_to(installed), path)
                self.assertEqual((installed / "share/doc").read_bytes(), b"library 1.2")
                self.assertEqual(os.readlink(installed / "share/doc"), "../a/b/up/lib/libkx.so")
        self.assertEqual(outside.read_bytes(), b"the user's own file")
        copies = [p for p in (self.prefix / "share").rglob("*") if p.is_file()]
        self.assertNotIn(b"the user's own file", {p.read_bytes() for p in copies})

    def test_nothing_is_copied_into_share_through_a_link(self):
        # Links inside the bundle, to the bundle's own files: installed, but
        # only regular files reach the user's share folder.
        top = "korvexa-0.1.2"
        icon = f"{top}/share/icons/hicolor/32x32/apps/{APP_ID}.png"
        linked = [e for e in good_entries("0.1.2") if e[0] != icon] + [
            entry(icon, "link", link="../../../../../lib/libkx.so.1"),
            entry(f"{top}/share/icons/hicolor/64x64", "link", link="32x32"),
            entry(f"{top}/share/metainfo/{APP_ID}.metainfo.xml", "link",
                  link="../../lib/libkx.so.1")]
        result = self.install(self.bundle("linked.tar.gz", linked), self.prefix)
        self.assertEqual(result.returncode, 0, result.stderr)
        share = self.prefix / "share"
        self.assertTrue((share / f"applications/{APP_ID}.desktop").is_file())
        for folder in ("icons", "metainfo"):
            self.assertEqual([p for p in (share / folder).rglob("*") if not p.is_dir()], [],
                             folder)
        # The desktop entry is read after the bundle is in place: a bundle whose
        # entry is a link is refused before that.
        before = tree(self.tmp)
        desktop = f"{top}/share/applications/{APP_ID}.desktop"
        without_entry = [e for e in good_entries("0.1.2") if e[0] != desktop]
        cases = {
            "desktop entry a link":
                without_entry + [entry(desktop, "link", link="../../lib/libkx.so.1")],
            "no desktop entry": without_entry,
        }
        for name, entries in cases.items():
            with self.subTest(name):
                result = self.install(self.bundle("bad.tar.gz", entries), self.prefix)
                self.assertEqual(result.returncode, 2, result.stderr)
                (self.tmp / "bad.tar.gz").unlink()
                self.assertEqual(tree(self.tmp), before)

    def test_refuses_odd_arguments(self):
        bundle = self.bundle("v1.tar.gz", good_entries("0.1.1"))
        before = tree(self.tmp)
        for args in ([], [bundle, self.prefix, "x"], ["-rf", self.prefix], [bundle, "--prefix"],
                     [bundle, "relative/prefix"], [bundle, str(self.prefix) + "\nx"],
                     [bundle, ""], [self.tmp / "missing.tar.gz", self.prefix],
                     [self.tmp, self.prefix]):
            with self.subTest(args):
                self.assertEqual(self.install(*args).returncode, 2)
                self.assertEqual(tree(self.tmp), before)

    def test_default_prefix_is_the_users_local_folder(self):
        bundle = self.bundle("v1.tar.gz", good_entries("0.1.1"))
        result = self.install(bundle)
        self.assertEqual(result.returncode, 0, result.stderr)
        home = Path(self.env["HOME"])
        self.assertEqual(run([home / ".local/bin/korvexa"], check=True).stdout, "0.1.1\n")
        self.assertTrue((home / f".local/share/applications/{APP_ID}.desktop").exists())


def icon_entries(version, names):
    """Icons of the application in a bundle's hicolor tree."""
    top = f"korvexa-{version}"
    return [entry(f"{top}/share/icons/hicolor/{name}",
                  data=f"{version} {name}".encode()) for name in names]


class UninstallBundle(unittest.TestCase):
    """install-bundle --uninstall against real installs in a prefix that also
    holds the user's own files."""

    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="kx-uninstall-bundle-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        home = self.tmp / "home"
        self.prefix = self.tmp / "prefix"
        self.config = home / ".config"
        self.env = {"PATH": "/usr/bin:/bin", "HOME": str(home),
                    "XDG_DATA_HOME": str(home / ".local/share"),
                    "XDG_CONFIG_HOME": str(self.config),
                    "XDG_DATA_DIRS": f"{self.prefix}/share:/usr/share"}
        self.config.mkdir(parents=True)
        (home / ".local/share").mkdir(parents=True)
        # The user's own files, in the folders an install writes to.
        for path, data in {"bin/own-tool": b"#!/bin/sh\n",
                           "opt/other-program/run": b"x",
                           "opt/korvexa-notes.txt": b"mine",
                           "share/applications/own.desktop":
                               b"[Desktop Entry]\nType=Application\nName=Eigen\nExec=own-tool\n",
                           "share/icons/hicolor/32x32/apps/own.png": ICON,
                           "share/metainfo/own.metainfo.xml": b"<component/>"}.items():
            (self.prefix / path).parent.mkdir(parents=True, exist_ok=True)
            (self.prefix / path).write_bytes(data)
        self.mimeapps = self.config / "mimeapps.list"
        self.mimeapps.write_text("[Default Applications]\ntext/html=browser.desktop\n"
                                 "[Added Associations]\nimage/png=viewer.desktop;\n")

    def tool(self, *args):
        return run([INSTALL, *args], env=self.env, stdin=subprocess.DEVNULL)

    def bundle(self, name, entries):
        return write_bundle(self.tmp / name, entries)

    def snapshot(self):
        """The prefix and the association, leaving out the cache the desktop's
        tool keeps of the applications folder's entries."""
        files = {k: v for k, v in tree(self.prefix).items()
                 if not k.endswith("/mimeinfo.cache")}
        return files, self.mimeapps.read_text()

    def association(self):
        result = run(["xdg-mime", "query", "default", "x-scheme-handler/korvexa"], env=self.env)
        return result.stdout.strip()

    def test_removes_what_the_installs_wrote_and_only_that(self):
        before = self.snapshot()
        # Two installs with other icon trees: what the first wrote and the
        # second did not is still the install's.
        first = good_entries("0.1.1") + icon_entries("0.1.1", [
            f"scalable/apps/{APP_ID}.svg", f"symbolic/apps/{APP_ID}-symbolic.svg",
            "48x48/apps/not-ours.png", "index.theme"])
        second = good_entries("0.1.2") + icon_entries("0.1.2", [
            f"scalable/apps/{APP_ID}.svg", f"512x512/apps/{APP_ID}.png"])
        for name, entries in (("v1.tar.gz", first), ("v2.tar.gz", second)):
            result = self.tool(self.bundle(name, entries), self.prefix)
            self.assertEqual(result.returncode, 0, result.stderr)
        hicolor = self.prefix / "share/icons/hicolor"
        self.assertEqual((hicolor / f"scalable/apps/{APP_ID}.svg").read_bytes(),
                         f"0.1.2 scalable/apps/{APP_ID}.svg".encode())
        self.assertTrue((hicolor / f"symbolic/apps/{APP_ID}-symbolic.svg").is_file())
        # Only the application's own icons are taken from a bundle.
        self.assertFalse((hicolor / "48x48/apps/not-ours.png").exists())
        self.assertFalse((hicolor / "index.theme").exists())
        self.assertEqual(self.association(), f"{APP_ID}.desktop")

        result = self.tool("--uninstall", self.prefix)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.snapshot(), before)
        self.assertEqual(self.association(), "")
        cache = self.prefix / "share/applications/mimeinfo.cache"
        if cache.exists():
            self.assertNotIn("korvexa", cache.read_text())

        # Installed again after that, and removed again: nothing is left
        # either, the folders the install made included.
        empty = self.tmp / "empty-prefix"
        result = self.tool(self.bundle("v1.tar.gz", first), empty)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.tool("--uninstall", empty).returncode, 0)
        self.assertEqual(os.listdir(empty), [])

    def test_what_the_user_changed_stays(self):
        entries = good_entries("0.1.1") + icon_entries("0.1.1", [f"scalable/apps/{APP_ID}.svg"])
        self.assertEqual(self.tool(self.bundle("v1.tar.gz", entries), self.prefix).returncode, 0)
        svg = self.prefix / f"share/icons/hicolor/scalable/apps/{APP_ID}.svg"
        svg.write_bytes(b"<svg>my own drawing</svg>")
        # The user's link under the launcher's name, and korvexa: links given
        # to another program.
        launcher = self.prefix / "bin/korvexa"
        launcher.unlink()
        launcher.symlink_to("own-tool")
        run(["xdg-mime", "default", "other.desktop", "x-scheme-handler/korvexa"], env=self.env,
            check=True)
        mimeapps = self.mimeapps.read_text()

        result = self.tool("--uninstall", self.prefix)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(str(svg), result.stderr)
        self.assertEqual(svg.read_bytes(), b"<svg>my own drawing</svg>")
        self.assertEqual(os.readlink(launcher), "own-tool")
        self.assertEqual(self.mimeapps.read_text(), mimeapps)
        self.assertFalse((self.prefix / "opt/korvexa").exists())
        self.assertFalse((self.prefix / f"share/applications/{APP_ID}.desktop").exists())

    def test_a_hostile_or_broken_record_removes_nothing_else(self):
        before_install = self.snapshot()
        self.assertEqual(self.tool(self.bundle("v1.tar.gz", good_entries("0.1.1")),
                                   self.prefix).returncode, 0)
        record = self.prefix / "opt/korvexa.install-record.json"
        real = json.loads(record.read_text())
        outside = self.tmp / "outside.txt"
        outside.write_bytes(b"precious")

        def digest(path):
            return hashlib.sha256(Path(path).read_bytes()).hexdigest()

        # Files it names with their true contents: only the install's own
        # places count, never a path that climbs out or goes elsewhere.
        hostile = {
            "files": {**real["files"],
                      "../outside.txt": digest(outside),
                      str(outside): digest(outside),
                      "share/applications/own.desktop": digest(
                          self.prefix / "share/applications/own.desktop"),
                      "share/icons/hicolor/32x32/apps/own.png": digest(
                          self.prefix / "share/icons/hicolor/32x32/apps/own.png"),
                      "bin/own-tool": digest(self.prefix / "bin/own-tool"),
                      "share/icons/hicolor/../../../bin/own-tool": digest(
                          self.prefix / "bin/own-tool")},
            "folders": ["..", "/", "share/../..", "home", "opt/other-program"],
            "association": "yes",
        }
        for name, text in (("hostile", json.dumps(hostile)), ("not JSON", "{ruined"),
                           ("a list", "[]")):
            with self.subTest(name):
                if not (self.prefix / "opt/korvexa").exists():
                    self.assertEqual(self.tool(self.bundle("v1.tar.gz", good_entries("0.1.1")),
                                               self.prefix).returncode, 0)
                record.write_text(text)
                result = self.tool("--uninstall", self.prefix)
                self.assertEqual(result.returncode, 0, result.stderr)
                # What the installed program says the install wrote still goes.
                self.assertEqual(self.snapshot()[0], before_install[0])
                self.assertEqual(outside.read_bytes(), b"precious")

    def test_a_prefix_the_desktop_does_not_read_gets_a_warning_not_an_association(self):
        self.env["XDG_DATA_DIRS"] = "/usr/share"
        # Someone's own association for a Korvexa elsewhere.
        run(["xdg-mime", "default", f"{APP_ID}.desktop", "x-scheme-handler/korvexa"],
            env=self.env, check=True)
        mimeapps = self.mimeapps.read_text()
        result = self.tool(self.bundle("v1.tar.gz", good_entries("0.1.1")), self.prefix)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("warning", result.stderr)
        self.assertIn(str(self.prefix / "share"), result.stderr)
        self.assertTrue((self.prefix / f"share/applications/{APP_ID}.desktop").is_file())
        # The uninstall leaves alone the association this install did not set.
        self.assertEqual(self.tool("--uninstall", self.prefix).returncode, 0)
        self.assertEqual(self.mimeapps.read_text(), mimeapps)
        # With XDG_DATA_DIRS unset the desktop reads /usr/local/share and
        # /usr/share only.
        del self.env["XDG_DATA_DIRS"]
        result = self.tool(self.bundle("v1.tar.gz", good_entries("0.1.1")), self.prefix)
        self.assertIn("warning", result.stderr)

    def test_a_swapped_opt_folder_removes_nothing(self):
        """PREFIX/opt replaced after the install by a link to another folder, or
        by another folder: that folder holds what an uninstall would remove
        (a korvexa/, leftovers, a record naming the install's files), and
        nothing anywhere is removed."""
        for how in ("a link", "another folder"):
            with self.subTest(how):
                prefix = self.tmp / f"prefix {how}"
                result = self.tool(self.bundle("v1.tar.gz", good_entries("0.1.1")), prefix)
                self.assertEqual(result.returncode, 0, result.stderr)
                other = self.tmp / f"other {how}"
                for path in ("korvexa/bin/tool", ".korvexa-install-abc/keep",
                             ".korvexa-uninstall-abc/keep", ".korvexa.update-abc/keep"):
                    (other / path).parent.mkdir(parents=True, exist_ok=True)
                    (other / path).write_bytes(b"not the install's")
                shutil.copy(prefix / "opt/korvexa.install-record.json", other)
                (prefix / "opt").rename(self.tmp / f"moved {how}")
                if how == "a link":
                    (prefix / "opt").symlink_to(other)
                    outside = other
                else:
                    other.rename(prefix / "opt")
                    outside = prefix / "opt"
                before, before_outside = tree(prefix), tree(outside)
                result = self.tool("--uninstall", prefix)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(f"{prefix}/opt", result.stderr)
                self.assertIn("nothing was", result.stderr)
                self.assertEqual(tree(prefix), before)
                self.assertEqual(tree(outside), before_outside)
                self.assertTrue((prefix / f"share/applications/{APP_ID}.desktop").is_file())
        # A link there is refused by the install as well: it would write through it.
        result = self.tool(self.bundle("v1.tar.gz", good_entries("0.1.1")),
                           self.tmp / "prefix a link")
        self.assertEqual(result.returncode, 2)
        self.assertIn("is a link", result.stderr)

    def test_a_tree_of_any_depth_installs_and_uninstalls_whole(self):
        """1500 folders deep, beside the program and below the icon theme the
        install reads from; installed twice (the second replaces the first)
        and removed."""
        before = self.snapshot()
        top = "korvexa-0.1.1"
        chain = ["d"] * 1500
        entries = good_entries("0.1.1")
        for base in ("deep", "share/icons/hicolor"):
            entries += [entry(f"{top}/{base}/{'/'.join(chain[:i])}", "dir", mode=0o755)
                        for i in range(1, len(chain) + 1)]
            entries.append(entry(f"{top}/{base}/{'/'.join(chain)}/{APP_ID}.png", data=b"deep"))
        bundle = self.bundle("deep.tar.gz", entries)
        for _ in range(2):
            result = self.tool(bundle, self.prefix)
            self.assertEqual(result.returncode, 0, result.stderr)
        leaf = self.prefix / "opt/korvexa/deep" / "/".join(chain) / f"{APP_ID}.png"
        self.assertEqual(leaf.read_bytes(), b"deep")
        self.assertEqual([p for p in os.listdir(self.prefix / "opt") if p.startswith(".")], [])

        result = self.tool("--uninstall", self.prefix)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.snapshot(), before)

    def test_nothing_installed_is_said_plainly(self):
        before = self.snapshot()
        for args in (["--uninstall", self.prefix], ["--uninstall", self.tmp / "missing"]):
            with self.subTest(args):
                result = self.tool(*args)
                self.assertEqual(result.returncode, 1)
                self.assertIn("no Korvexa is installed in", result.stderr)
                self.assertEqual(self.snapshot(), before)
        self.assertEqual(self.tool("--uninstall", self.prefix, "x").returncode, 2)
        self.assertEqual(self.tool("--uninstall", "relative").returncode, 2)


# --- publish ------------------------------------------------------------------------------


class Publish(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="kx-publish-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        run(["minisign", "-G", "-W", "-p", self.tmp / "test.pub", "-s", self.tmp / "test.key"],
            check=True, stdin=subprocess.DEVNULL)
        self.pubkey = base64.b64encode((self.tmp / "test.pub").read_bytes()).decode()
        self.manifest = self.tmp / "latest.json"

    def package(self, name, data):
        path = self.tmp / name
        path.write_bytes(data)
        return path

    def publish(self, package, version, platform="linux-x86_64-bundle", *extra):
        return run([PUBLISH, package, "--version", version, "--platform", platform,
                    "--secret-key", self.tmp / "test.key", "--manifest", self.manifest,
                    "--url", f"https://app.korvexa.test/desktop/{Path(package).name}", *extra],
                   stdin=subprocess.DEVNULL)

    def verify(self, package, platform="linux-x86_64-bundle", manifest=None):
        return run([VERIFY, manifest or self.manifest, platform, package, self.pubkey])

    def test_a_newer_version_is_published_and_verifies_with_the_shells_own_code(self):
        first = self.package("korvexa-0.1.2.tar.gz", b"\x1f\x8b first")
        result = self.publish(first, "0.1.2")
        self.assertEqual(result.returncode, 0, result.stderr)
        manifest = json.loads(self.manifest.read_text())
        self.assertEqual(list(manifest), ["version", "pub_date", "platforms"])
        self.assertEqual(manifest["version"], "0.1.2")
        self.assertRegex(manifest["pub_date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        entry = manifest["platforms"]["linux-x86_64-bundle"]
        self.assertEqual(entry["url"], "https://app.korvexa.test/desktop/korvexa-0.1.2.tar.gz")
        signature = base64.b64decode(entry["signature"]).decode()
        self.assertEqual(signature, (self.tmp / "korvexa-0.1.2.tar.gz.minisig").read_text())
        self.assertIn("trusted comment: version:0.1.2\n", signature)
        verified = self.verify(first)
        self.assertEqual(verified.returncode, 0, verified.stderr)
        self.assertEqual(verified.stdout, f"0.1.2 {entry['url']}\n")

        # The signature is the package's and binds the version.
        other = self.package("other.tar.gz", b"\x1f\x8b other")
        self.assertEqual(self.verify(other).returncode, 1)
        moved = self.tmp / "moved.json"
        moved.write_text(json.dumps({**manifest, "version": "0.1.9"}))
        self.assertEqual(self.verify(first, manifest=moved).returncode, 1)

        # Newer: a pre-release of the next patch, then that release.
        rc = self.package("rc.tar.gz", b"rc")
        self.assertEqual(self.publish(rc, "0.1.3-rc.1").returncode, 0)
        self.assertEqual(self.verify(rc).returncode, 0)
        release = self.package("release.tar.gz", b"release")
        self.assertEqual(self.publish(release, "0.1.3").returncode, 0)
        self.assertEqual(self.verify(release).returncode, 0)

    def test_a_version_not_newer_is_refused_and_the_manifest_kept(self):
        self.assertEqual(self.publish(self.package("a", b"a"), "0.2.0-beta.2").returncode, 0)
        kept = self.manifest.read_bytes()
        for version in ("0.2.0-beta.2", "0.2.0-beta.2+other", "0.2.0-beta.1", "0.2.0-beta",
                        "0.2.0-alpha.5", "0.1.9"):
            with self.subTest(version):
                result = self.publish(self.package("b", b"b"), version)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(self.manifest.read_bytes(), kept)
        # Numeric identifiers rank by number: beta.10 is newer than beta.2, and
        # the release is newer than its pre-releases.
        for version in ("0.2.0-beta.10", "0.2.0-rc", "0.2.0"):
            with self.subTest(version):
                self.assertEqual(self.publish(self.package("c", b"c"), version).returncode, 0)
        for bad in ("v0.3.0", "0.3", "0.3.0.1", "03.0.0", ""):
            with self.subTest(bad):
                self.assertEqual(self.publish(self.package("d", b"d"), bad).returncode, 2)

    def test_another_platform_joins_the_published_version(self):
        bundle = self.package("bundle.tar.gz", b"\x1f\x8b bundle")
        setup = self.package("setup.exe", b"MZ setup")
        self.assertEqual(self.publish(bundle, "0.1.2").returncode, 0)
        self.assertEqual(self.publish(setup, "0.1.2", "windows-x86_64-nsis").returncode, 2)
        result = self.publish(setup, "0.1.2", "windows-x86_64-nsis", "--add-platform")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.verify(bundle).returncode, 0)
        self.assertEqual(self.verify(setup, "windows-x86_64-nsis").returncode, 0)
        # Not twice, and not to another version.
        self.assertEqual(self.publish(setup, "0.1.2", "windows-x86_64-nsis",
                                      "--add-platform").returncode, 2)
        self.assertEqual(self.publish(setup, "0.1.3", "windows-x86_64-msi",
                                      "--add-platform").returncode, 2)
        # A newer release starts the platforms afresh.
        self.assertEqual(self.publish(bundle, "0.1.3").returncode, 0)
        self.assertEqual(list(json.loads(self.manifest.read_text())["platforms"]),
                         ["linux-x86_64-bundle"])


if __name__ == "__main__":
    unittest.main()
