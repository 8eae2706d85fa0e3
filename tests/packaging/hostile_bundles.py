#!/usr/bin/python3
"""Bundles whose links try to reach past the bundle, for both bundle installers:
install-bundle (tests/packaging/test_packaging.py) and the shell's own update
install (tests/unit/updates/bundle_install_test.cpp), which must agree on each.

    hostile_bundles.py OUT_DIR             writes EXPECT--NAME.tar.gz for each case
    hostile_bundles.py --fuzz-seeds DIR    writes each case as a seed of the bundle
                                           fuzz target (tests/fuzz/corpus/bundle)

EXPECT is "installed" or "refused". Every escaping link of these bundles, were
it followed, would end at OUTSIDE in the folder two levels above the installed
bundle: PREFIX/OUTSIDE for install-bundle (which installs into PREFIX/opt/korvexa),
and beside opt/ for the update install. A test puts a file there to show that it
is neither reached nor copied.

Each escape is a chain of links that a lexical check (join, then normalise)
judges to stay inside: a ".." after a link steps back out of wherever that link
leads, not out of the link's own folder.
"""

import io
import sys
import tarfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
APP_ID = "nl.korvexa.desktop"
VERSION = "0.1.2"
TOP = f"korvexa-{VERSION}"
OUTSIDE = "kx-outside"
ICON = f"share/icons/hicolor/32x32/apps/{APP_ID}.png"
DESKTOP = f"share/applications/{APP_ID}.desktop"
# What bin/korvexa of these bundles prints, so a test can tell they were installed.
LAUNCHER_OUTPUT = f"{VERSION}\n"


def entry(name, kind="file", data=b"", mode=0o644, link=""):
    """One archive member, named below the top folder."""
    return (name, kind, data, mode, link)


def link(name, target):
    return entry(name, "link", link=target)


def bundle():
    """A bundle both installers take: a library reached through a link to a link."""
    return [
        entry("", "dir", mode=0o755),
        entry("bin", "dir", mode=0o755),
        entry("bin/korvexa", data=f"#!/bin/sh\necho {VERSION}\n".encode(), mode=0o755),
        entry("lib/libkx.so.1.2", data=b"library 1.2"),
        link("lib/libkx.so.1", "libkx.so.1.2"),
        link("lib/libkx.so", "libkx.so.1"),
        entry(DESKTOP, data=(SOURCE / "packaging/linux" / f"{APP_ID}.desktop").read_bytes()),
        entry(ICON, data=(SOURCE / "icons/32x32.png").read_bytes()),
    ]


def without(entries, name):
    return [e for e in entries if e[0] != name]


# a/b/up leads back to the top folder: a link that stays inside on its own.
UP = link("a/b/up", "../..")
# ... and so does bin/up, through a second link.
UP_AGAIN = [link("x/y/up", "../.."), link("bin/up", "../x/y/up")]

CASES = [
    # Chains that only descend through links, after ".." steps on real folders,
    # stay inside whatever the links point at.
    ("installed", "chains that descend through links",
     bundle() + [UP, link("share/doc", "../a/b/up/lib/libkx.so"),
                 link("share/again", "../bin/up/a/b/up/bin/korvexa")] + UP_AGAIN),
    # Lexically a/b/kx-outside; really two levels above the installed folder.
    ("refused", "a chain that climbs back through a link",
     bundle() + [UP, link("escape", f"a/b/up/../../{OUTSIDE}")]),
    # The icon install-bundle copies into the user's share/icons.
    ("refused", "an icon made the same way",
     without(bundle(), ICON) + [UP, link(ICON, f"../../../../../a/b/up/../../{OUTSIDE}")]),
    ("refused", "a link through a link to a link",
     bundle() + UP_AGAIN + [link("escape", f"bin/up/../../{OUTSIDE}")]),
    # Harmless here, but a ".." after a name is never followed, so nothing has
    # to know where the name leads.
    ("refused", "a dot-dot after a name that stays inside",
     bundle() + [link("lib/again", "../lib/../lib/libkx.so.1.2")]),
    # A link named like a folder, and a later entry written through it: here it
    # would replace bin/korvexa after the check of bin/korvexa.
    ("refused", "a later entry written through a link named like a folder",
     bundle() + [link("share/tools", "../bin"),
                 entry("share/tools/korvexa", data=b"#!/bin/sh\necho planted\n", mode=0o755)]),
    ("refused", "a link where the archive already made a folder",
     bundle() + [link("share/icons", "../lib")]),
    ("refused", "a folder entry over a link",
     bundle() + [link("plugins", "lib"), entry("plugins", "dir", mode=0o755),
                 entry("plugins/planted", data=b"x")]),
]


def slug(name):
    return "-".join("".join(c if c.isalnum() else " " for c in name).split())


def tar_bytes(entries, top=TOP):
    """The entries as an uncompressed tar (ustar, fixed owner and time)."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        for name, kind, data, mode, target in entries:
            info = tarfile.TarInfo(f"{top}/{name}" if name else top)
            info.mode = mode
            info.mtime = 1704067200
            if kind == "dir":
                info.type = tarfile.DIRTYPE
                archive.addfile(info)
            elif kind == "file":
                info.size = len(data)
                archive.addfile(info, io.BytesIO(data))
            else:
                info.type = tarfile.SYMTYPE
                info.linkname = target
                archive.addfile(info)
    return out.getvalue()


def write_bundle(path, entries, top=TOP):
    import gzip

    Path(path).write_bytes(gzip.compress(tar_bytes(entries, top), mtime=0))
    return Path(path)


def write_cases(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for expect, name, entries in CASES:
        write_bundle(folder / f"{expect}--{slug(name)}.tar.gz", entries)


def write_fuzz_seeds(folder):
    # Seed format of the bundle target: a first byte 2 (a tar whose header
    # checksums the target makes right, then gzips), then the tar.
    folder = Path(folder)
    for _, name, entries in CASES:
        (folder / f"chain-{slug(name)}.tar").write_bytes(b"\x02" + tar_bytes(entries))


def main(argv):
    if len(argv) == 2 and argv[0] == "--fuzz-seeds":
        write_fuzz_seeds(argv[1])
    elif len(argv) == 1 and not argv[0].startswith("-"):
        write_cases(argv[0])
    else:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
