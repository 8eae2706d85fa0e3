#!/usr/bin/python3
"""Writes the Debian package's compressed documents, the same bytes for the same input.

    debian_docs.py changelog METAINFO PACKAGE VERSION MAINTAINER OUTPUT
        the Debian changelog (changelog.gz) made from the metainfo's releases,
        newest first; the newest must be VERSION
    debian_docs.py gzip INPUT OUTPUT
        INPUT compressed as Debian wants it (gzip -9n)

Standard library only. The gzip files carry no name and no time, so the same
input gives the same package.
"""

import datetime
import email.utils
import gzip
import sys
import textwrap
import xml.etree.ElementTree as ET
from pathlib import Path

WIDTH = 78  # Debian changelog lines stay under 80 columns
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def text_of(element):
    """The element's text as one line, inline markup flattened."""
    return " ".join("".join(element.itertext()).split())


def bullet(text, first, rest):
    return textwrap.fill(text, WIDTH, initial_indent=first, subsequent_indent=rest,
                         break_long_words=False, break_on_hyphens=False)


def entry_lines(description):
    """The change lines of one release: paragraphs as items, list items under them."""
    lines = []
    under_paragraph = False
    for element in description:
        if element.get(XML_LANG):  # the untranslated text is the changelog's
            continue
        if element.tag == "p":
            lines.append(bullet(text_of(element), "  * ", "    "))
            under_paragraph = True
        elif element.tag in ("ul", "ol"):
            for item in element.findall("li"):
                if item.get(XML_LANG):
                    continue
                if under_paragraph:
                    lines.append(bullet(text_of(item), "    - ", "      "))
                else:
                    lines.append(bullet(text_of(item), "  * ", "    "))
    return lines


def changelog(metainfo, package, version, maintainer):
    releases = ET.parse(metainfo).getroot().findall("releases/release")
    if not releases:
        raise SystemExit(f"{metainfo}: no releases")
    if releases[0].get("version") != version:
        raise SystemExit(f"{metainfo}: the newest release is {releases[0].get('version')}, "
                         f"not {version}: add the release there first")
    entries = []
    for release in releases:
        day = datetime.datetime.strptime(release.get("date", ""), "%Y-%m-%d")
        stamp = email.utils.format_datetime(day.replace(tzinfo=datetime.timezone.utc))
        description = release.find("description")
        lines = entry_lines(description) if description is not None else []
        if not lines:
            lines = [f"  * Korvexa Desktop {release.get('version')}."]
        entries.append(f"{package} ({release.get('version')}) stable; urgency=medium\n\n"
                       + "\n".join(lines)
                       + f"\n\n -- {maintainer}  {stamp}\n")
    return "\n".join(entries).encode()


def write_gzip(data, output):
    output = Path(output)
    partial = output.with_name(output.name + ".partial")
    with open(partial, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9,
                           mtime=0) as packed:
            packed.write(data)
    partial.replace(output)


def main(argv):
    if len(argv) == 7 and argv[1] == "changelog":
        write_gzip(changelog(argv[2], argv[3], argv[4], argv[5]), argv[6])
    elif len(argv) == 4 and argv[1] == "gzip":
        write_gzip(Path(argv[2]).read_bytes(), argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
