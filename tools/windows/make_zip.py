#!/usr/bin/env python3
"""Packs a folder into a zip that depends only on the files' names, contents and run bits: entries sorted,
every time the given day (midnight), permissions 0644 or, for a file its owner may run, 0755, no extra
fields. The same folder packed on any machine, from any path, gives the same bytes, and a script unpacked
from it (by unzip or any Unix tool) runs as it did in the folder.

    make_zip.py OUT.zip FOLDER YYYY-MM-DD

The zip holds FOLDER's own name as its one top folder.
"""
import os
import sys
import zipfile


def main(out, folder, day):
    year, month, date = (int(part) for part in day.split("-"))
    stamp = (year, month, date, 0, 0, 0)
    folder = os.path.normpath(folder)
    base = os.path.dirname(folder)
    entries = []
    for root, dirs, files in os.walk(folder):
        for name in dirs:
            entries.append(os.path.relpath(os.path.join(root, name), base) + "/")
        for name in files:
            entries.append(os.path.relpath(os.path.join(root, name), base))
    entries.append(os.path.basename(folder) + "/")
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as archive:
        for name in sorted(e.replace(os.sep, "/") for e in entries):
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix, so the permissions below are read the same everywhere.
            if name.endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10  # A folder (Unix mode and the MS-DOS bit).
                archive.writestr(info, b"")
                continue
            path = os.path.join(base, name)
            runnable = os.stat(path).st_mode & 0o100
            info.external_attr = (0o100755 if runnable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as fh:
                archive.writestr(info, fh.read(), compresslevel=9)
    os.replace(tmp, out)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
