#!/usr/bin/env python3
"""Prints deb-src entries for the machine's own apt sources, in the deb822 format.

For every enabled "deb" entry of apt's configured sources (the one-line format of
sources.list and sources.list.d/*.list, and the deb822 format of sources.list.d/*.sources),
a "deb-src" entry with the same URIs, suites, components and options (Signed-By among them),
so that `apt-get source` reaches the source packages of whatever mirror the machine uses.
Entries that already have their deb-src, and options that only binary packages have
(architectures, languages, targets), are left out. Prints nothing when there is nothing to add.

  apt_deb_src.py                          the files apt-config names
  apt_deb_src.py --list FILE --parts DIR  other files (the self-test's)
  apt_deb_src.py --self-test
"""

import argparse
import glob
import os
import shlex
import subprocess
import sys
import tempfile

# Fields (deb822) and options (one-line, case aside) that mean something for binary packages only.
BINARY_ONLY = {"architectures", "arch", "languages", "lang", "targets", "target"}
# Option names of the one-line format and the deb822 fields they stand for.
OPTION_FIELDS = {"signed-by": "Signed-By", "trusted": "Trusted", "pdiffs": "PDiffs",
                 "by-hash": "By-Hash", "allow-insecure": "Allow-Insecure",
                 "allow-weak": "Allow-Weak", "allow-downgrade-to-insecure":
                 "Allow-Downgrade-To-Insecure", "check-valid-until": "Check-Valid-Until",
                 "valid-until-min": "Valid-Until-Min", "valid-until-max": "Valid-Until-Max",
                 "check-date": "Check-Date", "date-max-future": "Date-Max-Future",
                 "inrelease-path": "InRelease-Path", "snapshot": "Snapshot"}


class Entry:
    """One source: its types, URIs, suites and components, and its other fields in order."""

    def __init__(self, types, uris, suites, components, fields):
        self.types, self.uris, self.suites = types, uris, suites
        self.components, self.fields = components, fields

    def places(self):
        return {(uri.rstrip("/"), suite) for uri in self.uris for suite in self.suites}


def one_line_entries(text):
    entries = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        kind, _, rest = line.partition(" ")
        fields = []
        rest = rest.strip()
        if rest.startswith("["):
            options, _, rest = rest[1:].partition("]")
            for option in options.split():
                name, _, value = option.partition("=")
                name = name.rstrip("+-")
                if name.lower() not in BINARY_ONLY:
                    fields.append((OPTION_FIELDS.get(name.lower(), name), [value]))
        words = rest.split()
        if kind not in ("deb", "deb-src") or len(words) < 2:
            continue
        entries.append(Entry([kind], [words[0]], [words[1]], words[2:], fields))
    return entries


def deb822_entries(text):
    entries = []
    for paragraph in paragraphs(text):
        fields = {}
        order = []
        for name, value in paragraph:
            fields[name.lower()] = value
            order.append((name, value))
        if fields.get("enabled", ["yes"])[0].strip().lower() == "no":
            continue
        words = lambda name: " ".join(fields.get(name, [""])).split()
        others = [(name, value) for name, value in order if name.lower() not in
                  {"types", "uris", "suites", "components", "enabled"} | BINARY_ONLY]
        entries.append(Entry(words("types"), words("uris"), words("suites"),
                             words("components"), others))
    return entries


def paragraphs(text):
    """The paragraphs of a deb822 file: each a list of (name, lines of its value)."""
    found, current = [], []
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if current:
                found.append(current)
            current = []
        elif line[0] in " \t" and current:
            current[-1][1].append(line)
        else:
            name, _, value = line.partition(":")
            current.append((name.strip(), [value.strip()]))
    return found


def read_entries(source_list, parts):
    entries = []
    files = [source_list] if os.path.isfile(source_list) else []
    files += sorted(glob.glob(os.path.join(parts, "*.list")))
    files += sorted(glob.glob(os.path.join(parts, "*.sources")))
    for path in files:
        with open(path, encoding="utf-8") as config:
            text = config.read()
        entries += deb822_entries(text) if path.endswith(".sources") else one_line_entries(text)
    return entries


def deb_src_text(entries):
    have = set()
    for entry in entries:
        if "deb-src" in entry.types:
            have |= entry.places()
    stanzas = []
    for entry in entries:
        if "deb" not in entry.types:
            continue
        for uri in entry.uris:
            missing = [suite for suite in entry.suites if (uri.rstrip("/"), suite) not in have]
            if not missing or uri.startswith("cdrom:"):
                continue
            have |= {(uri.rstrip("/"), suite) for suite in missing}
            lines = ["Types: deb-src", "URIs: " + uri, "Suites: " + " ".join(missing)]
            if entry.components:
                lines.append("Components: " + " ".join(entry.components))
            for name, value in entry.fields:
                lines.append(f"{name}: {value[0]}".rstrip())
                lines += value[1:]
            stanzas.append("\n".join(lines))
    return "\n\n".join(stanzas) + "\n" if stanzas else ""


def configured_files():
    shell = subprocess.run(["apt-config", "shell", "list", "Dir::Etc::sourcelist/f",
                            "parts", "Dir::Etc::sourceparts/d"],
                           capture_output=True, text=True, check=True).stdout
    names = {}
    for word in shlex.split(shell.replace(";", " ")):
        name, _, value = word.partition("=")
        names[name] = value
    return names.get("list", "/etc/apt/sources.list"), names.get("parts", "/etc/apt/sources.list.d")


SELF_TEST_LIST = """\
# the installer's mirror
deb http://mirror.example/debian bookworm main contrib
deb-src http://mirror.example/debian bookworm main contrib
deb [arch=amd64,i386 signed-by=/usr/share/keyrings/example.gpg] http://mirror.example/debian \
bookworm-updates main
deb cdrom:[Debian GNU/Linux 12]/ bookworm main
"""
SELF_TEST_PART_LIST = "deb [ trusted=yes ] file:/srv/local-repo ./   # a flat repository\n"
SELF_TEST_SOURCES = """\
Types: deb
# a comment inside the paragraph
URIs: https://other.example/debian
Suites: bookworm bookworm-backports
Components: main non-free-firmware
Architectures: amd64
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGNi
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb deb-src
URIs: https://both.example/debian
Suites: bookworm
Components: main

Types: deb
URIs: https://both.example/debian/ https://third.example/debian
Suites: bookworm bookworm-updates
Components: main

Enabled: no
Types: deb
URIs: https://off.example/debian
Suites: bookworm
Components: main
"""
SELF_TEST_EXPECTED = """\
Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/example.gpg

Types: deb-src
URIs: file:/srv/local-repo
Suites: ./
Trusted: yes

Types: deb-src
URIs: https://other.example/debian
Suites: bookworm bookworm-backports
Components: main non-free-firmware
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGNi
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb-src
URIs: https://both.example/debian/
Suites: bookworm-updates
Components: main

Types: deb-src
URIs: https://third.example/debian
Suites: bookworm bookworm-updates
Components: main
"""


def self_test():
    """Both formats, options, an inline key, entries that have their deb-src or are off."""
    with tempfile.TemporaryDirectory() as scratch:
        parts = os.path.join(scratch, "sources.list.d")
        os.mkdir(parts)
        for name, text in (("sources.list", SELF_TEST_LIST),
                           ("sources.list.d/local.list", SELF_TEST_PART_LIST),
                           ("sources.list.d/other.sources", SELF_TEST_SOURCES),
                           ("sources.list.d/ignored.list.disabled", "deb http://x.example/ a b\n")):
            with open(os.path.join(scratch, name), "w", encoding="utf-8") as config:
                config.write(text)
        got = deb_src_text(read_entries(os.path.join(scratch, "sources.list"), parts))
        empty = deb_src_text(read_entries(os.path.join(scratch, "missing.list"),
                                          os.path.join(scratch, "none")))
    if got != SELF_TEST_EXPECTED or empty != "":
        print("self-test: wrong deb-src entries; got:\n" + got + "\nexpected:\n" +
              SELF_TEST_EXPECTED)
        return 1
    print("self-test: deb-src entries right for both formats")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list")
    parser.add_argument("--parts")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    source_list, parts = configured_files()
    sys.stdout.write(deb_src_text(read_entries(args.list or source_list, args.parts or parts)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
