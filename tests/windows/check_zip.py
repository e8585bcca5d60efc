#!/usr/bin/env python3
"""The zip a Windows player downloads: one top folder holding netaporon.exe (a 64-bit GUI program that
needs no DLL beyond Windows' own, with its icon, full version information and a well-formed application
manifest, and no path of the machine that built it), the game's img/ and sound/ exactly as in assets/,
README.txt in Japanese and English answering a new player's questions, LICENSE.txt and
THIRD-PARTY-NOTICES.txt naming every library the exe holds and the source archive; README.txt and the
notices state the exe's licence as a whole and each part's as packaging/licences.txt does. The zip and
the source archive beside it are packed to depend only on their contents (sorted, one fixed time, no
extra fields); the source archive holds the game's source with the run bits of this tree, and the Debian
source of every library the exe links, Unifont's glyphs and stb_image.

    check_zip.py ZIP ASSETS_DIR [SOURCE_ZIP] [--forbid PATH]...
"""
import argparse
import os
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "package"))
import licence_texts  # noqa: E402

# DLLs every Windows has; anything else beside the exe would be missing on a player's machine.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "winmm.dll", "comdlg32.dll", "imm32.dll", "shell32.dll",
               "shlwapi.dll", "msvcrt.dll", "advapi32.dll", "ole32.dll", "ucrtbase.dll"}


def fail(message):
    sys.exit("check_zip: " + message)


class Pe:
    """The parts of a PE32+ executable the checks read: machine, subsystem, sections, data directories."""

    def __init__(self, exe):
        self.exe = exe
        pe = struct.unpack_from("<I", exe, 0x3C)[0]
        if exe[:2] != b"MZ" or exe[pe:pe + 4] != b"PE\0\0":
            fail("netaporon.exe is not a Windows executable")
        self.machine, sections = struct.unpack_from("<HH", exe, pe + 4)
        self.timestamp = struct.unpack_from("<I", exe, pe + 8)[0]
        optional_size = struct.unpack_from("<H", exe, pe + 20)[0]
        opt = pe + 24
        if struct.unpack_from("<H", exe, opt)[0] != 0x20B:
            fail("netaporon.exe is not a 64-bit (PE32+) executable")
        self.subsystem = struct.unpack_from("<H", exe, opt + 68)[0]
        self.directories = opt + 112
        table = opt + optional_size
        self.sections = [struct.unpack_from("<8sIIII", exe, table + 40 * i) for i in range(sections)]

    def directory(self, index):
        return struct.unpack_from("<II", self.exe, self.directories + 8 * index)

    def offset(self, rva):
        for _, vsize, vaddr, rawsize, rawptr in self.sections:
            if vaddr <= rva < vaddr + max(vsize, rawsize):
                return rawptr + rva - vaddr
        fail("an address points outside every section")

    def imports(self):
        dlls = []
        at = self.offset(self.directory(1)[0])
        while True:
            name_rva = struct.unpack_from("<I", self.exe, at + 12)[0]
            if name_rva == 0:
                break
            start = self.offset(name_rva)
            dlls.append(self.exe[start:self.exe.index(b"\0", start)].decode().lower())
            at += 20
        return dlls

    def resource(self, kind, ident):
        """The bytes of resource (type, id) in its first language, or None."""
        root_rva = self.directory(2)[0]
        if root_rva == 0:
            return None
        root = self.offset(root_rva)

        def entries(table):
            named, numbered = struct.unpack_from("<HH", self.exe, table + 12)
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", self.exe, table + 16 + 8 * i)
                yield name, target

        def find(table, wanted):
            for name, target in entries(table):
                if name == wanted and target & 0x80000000:
                    return root + (target & 0x7FFFFFFF)
            return None
        by_type = find(root, kind)
        by_id = find(by_type, ident) if by_type is not None else None
        if by_id is None:
            return None
        for _, target in entries(by_id):
            if target & 0x80000000:
                continue
            data_rva, size = struct.unpack_from("<II", self.exe, root + target)
            start = self.offset(data_rva)
            return self.exe[start:start + size]
        return None


# What the manifest must say (namespaces as Windows reads them).
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def check_manifest(pe):
    manifest = pe.resource(24, 1)  # RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID
    if manifest is None:
        fail("netaporon.exe has no application manifest (RT_MANIFEST 1)")
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        fail("the application manifest is not well-formed XML: %s" % error)
    if root.tag != ASM_V1 + "assembly":
        fail("the manifest's root is %s, not an assembly" % root.tag)
    supported = {e.get("Id") for e in root.iter(COMPAT + "supportedOS")}
    if WINDOWS_10_AND_11 not in supported:
        fail("the manifest does not list Windows 10/11 as supported (%s)" % sorted(supported))
    awareness = [e.text or "" for e in root.iter() if e.tag.endswith("}dpiAwareness")]
    if not awareness or not awareness[0].replace(" ", "").split(",")[0] == "PerMonitorV2":
        fail("the manifest does not ask for per-monitor v2 DPI awareness: %s" % awareness)
    if not [e for e in root.iter() if e.tag.endswith("}dpiAware") and (e.text or "").strip() == "true/pm"]:
        fail("the manifest has no dpiAware true/pm for Windows before 10 1607")
    controls = [e for e in root.iter(ASM_V1 + "assemblyIdentity")
                if e.get("name") == "Microsoft.Windows.Common-Controls" and e.get("version") == "6.0.0.0"]
    if not controls:
        fail("the manifest does not depend on Common Controls 6")
    levels = [e.get("level") for e in root.iter(ASM_V3 + "requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        fail("the manifest's execution level is %s, not asInvoker" % levels)


def check_no_paths(exe, forbidden):
    """No folder of the building machine in the program, in 8-bit or UTF-16 text."""
    for path in forbidden:
        for encoded in (path.encode(), path.encode("utf-16-le")):
            at = exe.find(encoded)
            if at >= 0:
                end = exe.find(b"\0", at)
                fail("netaporon.exe holds the build machine's path %r (%r)"
                     % (path, exe[at:min(end, at + 120)].decode("latin-1")))


def check_packing(archive, what):
    """Sorted entries, one time for all, no extra fields: the zip depends only on what it holds."""
    infos = archive.infolist()
    names = [i.filename for i in infos]
    if names != sorted(names):
        fail("%s: entries are not sorted" % what)
    times = {i.date_time for i in infos}
    if len(times) != 1:
        fail("%s: entries have %d different times" % (what, len(times)))
    if any(i.extra for i in infos):
        fail("%s: entries carry extra fields" % what)


# README.txt answers, in both languages: the headings, and words each answer needs.
README_WORDS = ["動作環境", "Windows 10", "Windows 11", "64", "展開", "Extract", "netaporon.exe",
                "Windows によって PC が保護されました", "詳細情報", "実行", "Windows protected your PC", "More info",
                "Run anyway", "img", "sound", "絵が出ず", "no pictures", "終了", "Alt+F4", "Quitting",
                "全画面", "F11", "Full screen", "一時停止", "Pausing", "Shift-JIS", "文字化け", "Notepad", "Encoding", "Japanese (Shift JIS)",
                "THIRD-PARTY-NOTICES.txt", "netaporon-windows-x64-source.zip"]
# Every library and font inside the exe, its licence, and the source archive.
NOTICE_WORDS = ["MIT License", "libmpg123", "GNU LESSER GENERAL PUBLIC LICENSE", "libjpeg-turbo",
                "Independent JPEG Group", "libogg", "libvorbis", "Xiph.org", "libsamplerate",
                "Erik de Castro Lopo", "stb_image", "Sean Barrett", "Unifont",
                "Roman Czyborra", "MinGW-w64", "winpthreads", "libgcc", "libstdc++", "GCC RUNTIME LIBRARY EXCEPTION",
                "GNU GENERAL PUBLIC LICENSE", "Version 3, 29 June 2007", "Version 2, June 1991",
                "netaporon-windows-x64-source.zip"]


def windows_text(data, name):
    if not data.startswith(b"\xef\xbb\xbf") or b"\r\n" not in data or b"\n" in data.replace(b"\r\n", b""):
        fail("%s must be UTF-8 with a byte-order mark and CR LF lines" % name)
    return data[3:].decode("utf-8")


# The Debian source packages of every library netaporon.exe links, which the source zip must hold whole.
DEBIAN_SOURCES = ["libjpeg-turbo", "mpg123", "libogg", "libvorbis", "libsamplerate"]
# This source tree, whose files' run bits the source zip must keep.
TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def check_source_zip(path):
    with zipfile.ZipFile(path) as archive:
        check_packing(archive, os.path.basename(path))
        infos = archive.infolist()
    names = [i.filename for i in infos]
    tops = {n.split("/", 1)[0] for n in names}
    if len(tops) != 1:
        fail("the source zip must hold one top folder, not %s" % sorted(tops))
    top = tops.pop()
    for wanted in ("CMakeLists.txt", "LICENSE", "src/game/main.cpp", "src/kit/windows/netaporon.manifest.in",
                   "tools/cross/windows_deps.sh", "tools/windows/build.sh", "third-party/unifont/unifont_jp.hex",
                   "third-party/unifont/copyright", "third-party/stb/stb_image.h", "third-party/stb/copyright"):
        if "%s/%s" % (top, wanted) not in names:
            fail("the source zip lacks %s" % wanted)
    for package in DEBIAN_SOURCES:
        for pattern in (".dsc", ".orig.tar.", ".debian.tar."):
            if not [n for n in names if n.startswith("%s/third-party/%s/%s_" % (top, package, package)) and pattern in n]:
                fail("the source zip lacks %s's Debian source (%s)" % (package, pattern))
    if [n for n in names if "/build-" in n or n.startswith(top + "/build/") or "/.git/" in n]:
        fail("the source zip holds build folders or git's own files")
    # Unpacked, its scripts run as they do here: every file keeps the tree's run bit.
    runnable = {i.filename[len(top) + 1:]: bool((i.external_attr >> 16) & 0o100) for i in infos
                if not i.filename.endswith("/")}
    if not runnable.get("tools/windows/build.sh"):
        fail("the source zip's tools/windows/build.sh is not executable: its documented build would stop at once")
    lost = sorted(name for name, bit in runnable.items() if os.path.isfile(os.path.join(TREE, name))
                  and bool(os.stat(os.path.join(TREE, name)).st_mode & 0o100) != bit)
    if lost:
        fail("the source zip changes the run bit of %d files: %s" % (len(lost), ", ".join(lost[:8])))
    return len(names)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zip")
    parser.add_argument("assets")
    parser.add_argument("source_zip", nargs="?")
    parser.add_argument("--forbid", action="append", default=[], help="a path that must not be in the exe")
    args = parser.parse_args()
    with zipfile.ZipFile(args.zip) as archive:
        check_packing(archive, "the zip")
        names = [n for n in archive.namelist() if not n.endswith("/")]
        tops = {n.split("/", 1)[0] for n in archive.namelist()}
        if tops != {"netaporon"}:
            fail("the zip must hold one top folder 'netaporon', not %s" % sorted(tops))
        wanted = {"netaporon/" + n for n in ("netaporon.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt")}
        for folder in ("img", "sound"):
            for name in os.listdir(os.path.join(args.assets, folder)):
                wanted.add("netaporon/%s/%s" % (folder, name))
                with open(os.path.join(args.assets, folder, name), "rb") as fh:
                    if archive.read("netaporon/%s/%s" % (folder, name)) != fh.read():
                        fail("%s/%s differs from assets/" % (folder, name))
        if set(names) != wanted:
            fail("unexpected contents: extra %s, missing %s" % (sorted(set(names) - wanted),
                                                                 sorted(wanted - set(names))))
        exe = archive.read("netaporon/netaporon.exe")
        readme = windows_text(archive.read("netaporon/README.txt"), "README.txt")
        notices = windows_text(archive.read("netaporon/THIRD-PARTY-NOTICES.txt"), "THIRD-PARTY-NOTICES.txt")
        windows_text(archive.read("netaporon/LICENSE.txt"), "LICENSE.txt")
    pe = Pe(exe)
    dlls = pe.imports()
    if pe.machine != 0x8664 or pe.subsystem != 2:
        fail("netaporon.exe: machine %#x, subsystem %d; want x86-64 (0x8664) GUI (2)" % (pe.machine, pe.subsystem))
    foreign = [d for d in dlls if d not in SYSTEM_DLLS and not d.startswith("api-ms-win-")]
    if foreign:
        fail("netaporon.exe needs DLLs a player does not have: %s" % foreign)
    for marker in ("VS_VERSION_INFO", "ProductName", "ネタポロン", "CompanyName", "LegalCopyright",
                   "The Netaporon developers", "Windows 10"):
        if marker.encode("utf-16-le") not in exe:
            fail("netaporon.exe lacks its version information (%s)" % marker)
    if pe.timestamp != 0:
        fail("netaporon.exe carries a link time stamp (%#x)" % pe.timestamp)
    check_manifest(pe)
    check_no_paths(exe, [p.rstrip("/") + "/" for p in args.forbid] + ["/work/", "/tmp/", "/home/", "/root/"])
    for words in README_WORDS:
        if words not in readme:
            fail("README.txt does not mention %r" % words)
    for words in NOTICE_WORDS:
        if words not in notices:
            fail("THIRD-PARTY-NOTICES.txt does not name %r" % words)
    # What the exe is under as a whole and each part's licence, as packaging/licences.txt says.
    problems = (licence_texts.check(readme, ["windows"], "README.txt")
                + licence_texts.check(notices, ["windows"], "THIRD-PARTY-NOTICES.txt"))
    if problems:
        fail("; ".join(problems))
    sources = check_source_zip(args.source_zip) if args.source_zip else 0
    print("windows zip: %d files, %d bytes, exe %d bytes, imports %s" % (len(names), os.path.getsize(args.zip),
                                                                        len(exe), ", ".join(sorted(dlls))))
    if args.source_zip:
        print("source zip: %d entries, %d bytes" % (sources, os.path.getsize(args.source_zip)))


if __name__ == "__main__":
    main()
