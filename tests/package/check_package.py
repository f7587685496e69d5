#!/usr/bin/env python3
"""Checks what the .deb holds: the program for every user, its menu entry,
icons, metadata and manual, and dependencies computed from the binary."""
import os
import subprocess
import sys
import tempfile


def main(deb):
    problems = []
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        def need(path, what):
            if not os.path.lexists(os.path.join(root, path)):
                problems.append("missing %s: /%s" % (what, path))
        need("usr/lib/vantor/vantor", "the executable")
        link = os.path.join(root, "usr/bin/vantor")
        if not os.path.islink(link) or os.readlink(link) != "../lib/vantor/vantor":
            problems.append("/usr/bin/vantor is not a link to the executable")
        need("usr/share/applications/vantor.desktop", "the desktop entry")
        for size in (48, 128, 256):
            need("usr/share/icons/hicolor/%dx%d/apps/vantor.png" % (size, size), "a %d px icon" % size)
        need("usr/share/doc/vantor/copyright", "the copyright file")
        metainfo = os.path.join(root, "usr/share/metainfo")
        if not os.path.isdir(metainfo) or not any(f.endswith(".metainfo.xml") for f in os.listdir(metainfo)):
            problems.append("missing the AppStream metainfo")
        man = subprocess.run(["zcat", os.path.join(root, "usr/share/man/man1/vantor.1.gz")],
                             capture_output=True, text=True).stdout
        for word in ("check\\-host", "qzcfg.dat", ".config/vantor"):
            if word not in man:
                problems.append("the manual does not mention %s" % word)
        # Nothing for the administrator's preset is shipped: the file is theirs.
        if os.path.exists(os.path.join(root, "usr/lib/vantor/qzcfg.dat")):
            problems.append("the package ships a qzcfg.dat")
    fields = subprocess.run(["dpkg-deb", "-f", deb, "Depends", "Recommends"], capture_output=True,
                            text=True, check=True).stdout
    for dep in ("libqt6webenginecore6", "libcurl4", "libc6"):
        if dep not in fields:
            problems.append("Depends lacks %s: %s" % (dep, fields.strip()))
    if "fonts-" not in fields:
        problems.append("no CJK font recommended")
    for p in problems:
        print("FAIL " + p)
    print("%s: %s" % (deb, "ok" if not problems else "%d problems" % len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
