#!/usr/bin/env python3
"""The zip a Windows player downloads: one top folder holding netaporon.exe (a 64-bit GUI program that
needs no DLL beyond Windows' own, with its icon and version information), the game's img/ and sound/
exactly as in assets/, and README.txt in Japanese and English telling to extract before starting.

    check_zip.py ZIP ASSETS_DIR
"""
import io
import os
import struct
import sys
import zipfile

# DLLs every Windows has; anything else beside the exe would be missing on a player's machine.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "winmm.dll", "comdlg32.dll", "imm32.dll", "shell32.dll",
               "shlwapi.dll", "msvcrt.dll", "advapi32.dll", "ole32.dll", "ucrtbase.dll"}


def fail(message):
    sys.exit("check_zip: " + message)


def pe_facts(exe):
    """Machine, subsystem and the imported DLL names of a PE32+ executable."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    if exe[:2] != b"MZ" or exe[pe:pe + 4] != b"PE\0\0":
        fail("netaporon.exe is not a Windows executable")
    machine, sections = struct.unpack_from("<HH", exe, pe + 4)
    optional_size = struct.unpack_from("<H", exe, pe + 20)[0]
    opt = pe + 24
    if struct.unpack_from("<H", exe, opt)[0] != 0x20B:
        fail("netaporon.exe is not a 64-bit (PE32+) executable")
    subsystem = struct.unpack_from("<H", exe, opt + 68)[0]
    import_rva = struct.unpack_from("<I", exe, opt + 112 + 8)[0]
    table = opt + optional_size
    section_list = [struct.unpack_from("<8sIIII", exe, table + 40 * i) for i in range(sections)]

    def offset(rva):
        for _, vsize, vaddr, rawsize, rawptr in section_list:
            if vaddr <= rva < vaddr + max(vsize, rawsize):
                return rawptr + rva - vaddr
        fail("an import points outside every section")
    dlls = []
    at = offset(import_rva)
    while True:
        name_rva = struct.unpack_from("<I", exe, at + 12)[0]
        if name_rva == 0:
            break
        start = offset(name_rva)
        dlls.append(exe[start:exe.index(b"\0", start)].decode().lower())
        at += 20
    return machine, subsystem, dlls


def main(zip_path, assets):
    with zipfile.ZipFile(zip_path) as archive:
        names = [n for n in archive.namelist() if not n.endswith("/")]
        tops = {n.split("/", 1)[0] for n in archive.namelist()}
        if tops != {"netaporon"}:
            fail("the zip must hold one top folder 'netaporon', not %s" % sorted(tops))
        wanted = {"netaporon/netaporon.exe", "netaporon/README.txt"}
        for folder in ("img", "sound"):
            for name in os.listdir(os.path.join(assets, folder)):
                wanted.add("netaporon/%s/%s" % (folder, name))
                with open(os.path.join(assets, folder, name), "rb") as fh:
                    if archive.read("netaporon/%s/%s" % (folder, name)) != fh.read():
                        fail("%s/%s differs from assets/" % (folder, name))
        if set(names) != wanted:
            fail("unexpected contents: extra %s, missing %s" % (sorted(set(names) - wanted),
                                                                 sorted(wanted - set(names))))
        exe = archive.read("netaporon/netaporon.exe")
        readme = archive.read("netaporon/README.txt")
    machine, subsystem, dlls = pe_facts(exe)
    if machine != 0x8664 or subsystem != 2:
        fail("netaporon.exe: machine %#x, subsystem %d; want x86-64 (0x8664) GUI (2)" % (machine, subsystem))
    foreign = [d for d in dlls if d not in SYSTEM_DLLS and not d.startswith("api-ms-win-")]
    if foreign:
        fail("netaporon.exe needs DLLs a player does not have: %s" % foreign)
    for marker in ("VS_VERSION_INFO", "ProductName", "ネタポロン"):
        if marker.encode("utf-16-le") not in exe:
            fail("netaporon.exe lacks its version information (%s)" % marker)
    if not readme.startswith(b"\xef\xbb\xbf") or b"\r\n" not in readme or b"\n" in readme.replace(b"\r\n", b""):
        fail("README.txt must be UTF-8 with a byte-order mark and CR LF lines")
    text = readme[3:].decode("utf-8")
    for words in ("展開", "Extract", "netaporon.exe"):
        if words not in text:
            fail("README.txt does not mention %r" % words)
    print("windows zip: %d files, %d bytes, exe %d bytes, imports %s" % (len(names), os.path.getsize(zip_path),
                                                                        len(exe), ", ".join(sorted(dlls))))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
