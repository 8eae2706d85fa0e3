"""The Debian package, its metadata and its icons against the real validators.

- lintian finds nothing in the .deb that cpack makes: no error or warning, and
  every info or pedantic note that must stay is overridden with its reason;
- the launcher and the shell are built hardened (what hardening-check looks at);
- appstreamcli validates the metainfo pedantically, desktop-file-validate the
  desktop entry, which carries the keywords users search for;
- the Debian documents are made the same way twice;
- every icon size is there, at its size, and is what its drawing renders; the
  drawing is the mark the window and the start page show.
"""

import gzip
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib
from pathlib import Path

SOURCE = Path(os.environ["KX_SOURCE_DIR"])
BUILD = Path(os.environ["KX_BUILD_DIR"])
VERSION = os.environ["KX_VERSION"]
PYTHON = os.environ["KX_PYTHON3"]
METAINFO = Path(os.environ["KX_METAINFO"])
# Whether the build checks libc calls (_FORTIFY_SOURCE): only a hardened build
# that is optimised, as every package that ships is (cmake/hardening.cmake).
FORTIFIED = os.environ["KX_FORTIFIED"] == "1"
APP_ID = "nl.korvexa.desktop"
PACKAGE = "korvexa-desktop"
ICONS = SOURCE / "icons"
SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def run(argv, **kwargs):
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True, **kwargs)


class DebianPackage(unittest.TestCase):
    """One .deb for the whole class: making it and running lintian take a while."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        tmp = Path(cls.tmp.name)
        made = run(["cpack", "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", tmp],
                   cwd=tmp)
        if made.returncode != 0:
            cls.tmp.cleanup()
            raise AssertionError("cpack failed:\n" + made.stdout + made.stderr)
        [cls.deb] = tmp.glob(f"{PACKAGE}_{VERSION}_*.deb")
        cls.root = tmp / "root"
        run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_lintian_has_nothing_left_to_say(self):
        # Errors and warnings must go; an info or pedantic note that cannot go
        # is overridden in packaging/linux/lintian-overrides with its reason. So
        # the output has no tag at all, which also means no override is unused.
        result = run(["lintian", "--fail-on", "error,warning,info,pedantic", "-I", "--pedantic",
                      "--display-level", ">=pedantic", self.deb])
        tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)
                and (FORTIFIED or " hardening-no-fortify-functions " not in line)]
        self.assertEqual(tags, [], result.stdout + result.stderr)
        if FORTIFIED:  # else lintian fails on the note left out above
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_control_fields(self):
        fields = run(["dpkg-deb", "-f", self.deb], check=True).stdout
        self.assertRegex(fields, r"\nMaintainer: [^<\n]+ <[^@>\s]+@[^@>\s]+\.[a-z]+>\n")
        self.assertRegex(fields, r"\nSection: web\n")
        # An extended description below the synopsis.
        self.assertRegex(fields, r"\nDescription: [^\n]+\n [^\n]+")
        self.assertRegex(fields, r"\nDepends: [^\n]*libwebkit2gtk-4\.1-0")
        self.assertRegex(fields, r"\nDepends: [^\n]*libc6 ")
        # No maintainer scripts: the private shell module needs no ldconfig.
        control = Path(self.tmp.name) / "control"
        run(["dpkg-deb", "-e", self.deb, control], check=True)
        self.assertEqual(sorted(p.name for p in control.iterdir()), ["control", "md5sums"])

    def test_binaries_are_stripped_and_hardened(self):
        for binary in ("usr/bin/korvexa", "usr/lib/korvexa/korvexa-shell.so"):
            path = self.root / binary
            with self.subTest(binary):
                sections = run(["readelf", "-SW", path], check=True).stdout
                self.assertNotIn(".symtab", sections)
                self.assertNotIn(".debug_", sections)
                headers = run(["readelf", "-lW", path], check=True).stdout
                self.assertIn("GNU_RELRO", headers)  # relro
                self.assertRegex(headers, r"Elf file type is DYN")  # PIE (and the module)
                self.assertNotRegex(headers, r"GNU_STACK[^\n]*RWE")
                dynamic = run(["readelf", "-dW", path], check=True).stdout
                self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\)\s+Flags: NOW")
                self.assertNotIn("(RPATH)", dynamic)
                self.assertNotIn("(RUNPATH)", dynamic)
        # Stripping kept the marker, which set-package-kind wrote afterwards.
        shell = self.root / "usr/lib/korvexa/korvexa-shell.so"
        marker = Path(self.tmp.name) / "marker"
        run(["objcopy", "-O", "binary", "--only-section=.korvexa_package_kind", shell, marker],
            check=True)
        self.assertEqual(marker.read_bytes(), b"deb".ljust(32, b"\0"))
        # The shell is large enough to use both: protected stacks and checked
        # libc calls (fortify).
        symbols = run(["readelf", "--dyn-syms", "-W", shell], check=True).stdout
        self.assertIn("__stack_chk_fail", symbols)
        if FORTIFIED:
            self.assertRegex(symbols, r"__\w+_chk\b")
        self.assertEqual(shell.stat().st_mode & 0o777, 0o644)

    def test_documents(self):
        doc = self.root / "usr/share/doc" / PACKAGE
        changelog = gzip.decompress((doc / "changelog.gz").read_bytes()).decode()
        self.assertTrue(changelog.startswith(f"{PACKAGE} ({VERSION}) "), changelog[:80])
        self.assertTrue((doc / "copyright").read_text().startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        page = gzip.decompress((self.root / "usr/share/man/man1/korvexa.1.gz").read_bytes())
        self.assertIn(f'"Korvexa {VERSION}"', page.decode())
        # Made again from the same sources: the same bytes.
        with tempfile.TemporaryDirectory() as tmp:
            maintainer = re.search(r"^ -- (.+?)  ", changelog, re.M).group(1)
            again = Path(tmp) / "changelog.gz"
            run([PYTHON, SOURCE / "packaging/linux/debian_docs.py", "changelog", METAINFO,
                 PACKAGE, VERSION, maintainer, again], check=True)
            self.assertEqual(again.read_bytes(), (doc / "changelog.gz").read_bytes())

    def test_metainfo_and_desktop_entry_in_the_package_validate(self):
        self.assertEqual(appstream_issues(self.root / f"usr/share/metainfo/{APP_ID}.metainfo.xml"),
                         ALLOWED_APPSTREAM_ISSUES)
        entry = self.root / f"usr/share/applications/{APP_ID}.desktop"
        check = run(["desktop-file-validate", entry])
        self.assertEqual((check.returncode, check.stdout), (0, ""), check.stderr)

    def test_icons_are_installed(self):
        hicolor = self.root / "usr/share/icons/hicolor"
        for size in SIZES:
            png = hicolor / f"{size}x{size}/apps/{APP_ID}.png"
            self.assertEqual(png_size(png.read_bytes()), (size, size), png)
        self.assertTrue((hicolor / f"scalable/apps/{APP_ID}.svg").is_file())
        self.assertTrue((hicolor / f"symbolic/apps/{APP_ID}-symbolic.svg").is_file())


# AppStream 0.16 (Debian 12) does not know <developer>, which AppStream 1.0 reads
# instead of <developer_name>; the metainfo carries both, and this note is the
# price. Everything else is an error here, pedantic notes included.
ALLOWED_APPSTREAM_ISSUES = {"I: nl.korvexa.desktop: unknown-tag developer"}


def appstream_issues(metainfo):
    result = run(["appstreamcli", "validate", "--pedantic", "--no-net", metainfo])
    # Without the line numbers, which move as the file grows.
    issues = {re.sub(r":\d+: ", ": ", line.strip()) for line in result.stdout.splitlines()
              if re.match(r"^[EWIP]: ", line.strip())}
    if result.returncode != 0 and not any(i.startswith(("E:", "W:")) for i in issues):
        issues.add("appstreamcli failed: " + result.stdout + result.stderr)
    return issues


class Metadata(unittest.TestCase):
    def test_metainfo_validates_pedantically(self):
        self.assertEqual(appstream_issues(METAINFO), ALLOWED_APPSTREAM_ISSUES)
        text = METAINFO.read_text()
        self.assertRegex(text, rf'<release version="{re.escape(VERSION)}" date="\d{{4}}-\d\d-\d\d">')
        self.assertIn('<content_rating type="oars-1.1"', text)

    def test_appstream_catches_a_broken_metainfo(self):
        # The check above can fail: a release without its date is reported.
        with tempfile.TemporaryDirectory() as tmp:
            broken = Path(tmp) / f"{APP_ID}.metainfo.xml"
            broken.write_text(re.sub(r' date="[^"]*"', "", METAINFO.read_text()))
            self.assertTrue(any(i.startswith(("E:", "W:")) for i in appstream_issues(broken)))

    def test_desktop_entry(self):
        path = SOURCE / f"packaging/linux/{APP_ID}.desktop"
        check = run(["desktop-file-validate", path])
        self.assertEqual((check.returncode, check.stdout), (0, ""), check.stderr)
        entry = dict(line.split("=", 1) for line in path.read_text().splitlines() if "=" in line)
        self.assertEqual(entry["StartupNotify"], "true")
        self.assertEqual(entry["Icon"], APP_ID)
        keywords = entry["Keywords"].split(";")
        for word in ("belasting", "boekhouding", "btw", "administratie", "tax", "bookkeeping"):
            self.assertIn(word, keywords)


# --- icons ---------------------------------------------------------------------------

def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


def png_pixels(data):
    """The RGBA pixels of an 8-bit RGB or RGBA PNG without interlacing, as rows."""
    width, height = png_size(data)
    depth, colour, _, _, interlace = data[24:29]
    assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
    channels = 4 if colour == 6 else 3
    packed, pos = b"", 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            packed += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(packed)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 0xFF
        rows.append(bytes(line) if channels == 4 else
                    b"".join(bytes(line[i:i + 3]) + b"\xff" for i in range(0, stride, 3)))
        previous = line
    return rows


def difference(a, b):
    """Mean and largest difference of two same-sized images' premultiplied channels."""
    total, largest, count = 0, 0, 0
    for row_a, row_b in zip(png_pixels(a), png_pixels(b), strict=True):
        for i in range(0, len(row_a), 4):
            alpha_a, alpha_b = row_a[i + 3], row_b[i + 3]
            for c in range(3):
                d = abs(row_a[i + c] * alpha_a - row_b[i + c] * alpha_b) / 255
                total += d
                largest = max(largest, d)
            d = abs(alpha_a - alpha_b)
            total += d
            largest = max(largest, d)
            count += 4
    return total / count, largest


def render(drawing, size):
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "out.png"
        run(["rsvg-convert", f"--width={size}", f"--height={size}", "--format=png",
             f"--output={out}", drawing], check=True)
        return out.read_bytes()


class Icons(unittest.TestCase):
    def test_every_size_is_what_its_drawing_renders(self):
        # icons/make-icons wrote them; a drawing changed without running it again
        # fails here. Renderers differ a little in their edges, never more.
        for size in SIZES:
            drawing = ICONS / f"mark-{size}.svg"
            if not drawing.is_file():
                drawing = ICONS / f"hicolor/scalable/apps/{APP_ID}.svg"
            committed = (ICONS / f"hicolor/{size}x{size}/apps/{APP_ID}.png").read_bytes()
            with self.subTest(size=size):
                self.assertEqual(png_size(committed), (size, size))
                mean, largest = difference(committed, render(drawing, size))
                self.assertLess(mean, 0.5)
                self.assertLess(largest, 32)

    def test_the_drawing_is_the_mark_of_the_window_and_start_page(self):
        # icons/128x128.png (the window icon) and frontend/icon.png (the start
        # page) are drawn by frontend/tools/make_icon.py; the SVG draws the same
        # tile and bars, so the two differ only along anti-aliased edges.
        drawing = ICONS / f"hicolor/scalable/apps/{APP_ID}.svg"
        for mark, size in ((ICONS / "128x128.png", 128), (SOURCE / "frontend/icon.png", 256)):
            with self.subTest(mark=mark.name):
                mean, largest = difference(mark.read_bytes(), render(drawing, size))
                self.assertLess(mean, 0.5)
                self.assertLess(largest, 64)
        # And the comparison can tell two marks apart: the bars in other places fail.
        moved = (ICONS / "128x128.png").read_bytes()
        with tempfile.TemporaryDirectory() as tmp:
            other = Path(tmp) / "other.svg"
            other.write_text(drawing.read_text().replace('y="62"', 'y="134"'))
            self.assertGreater(difference(moved, render(other, 128))[0], 0.5)

    def test_the_symbolic_icon_is_one_colour_on_the_16_pixel_grid(self):
        drawing = ICONS / f"hicolor/symbolic/apps/{APP_ID}-symbolic.svg"
        text = drawing.read_text()
        self.assertIn('viewBox="0 0 16 16"', text)
        colours = set(re.findall(r"#[0-9a-fA-F]{3,6}\b", text))
        self.assertEqual(len(colours), 1, colours)
        self.assertNotIn("Gradient", text)
        pixels = png_pixels(render(drawing, 16))
        self.assertEqual(len({row[i:i + 3] for row in pixels for i in range(0, 64, 4)
                              if row[i + 3] == 255}), 1)


if __name__ == "__main__":
    unittest.main()
