"""The web site's notices page and its source archive (used by make_site.py).

The wasm holds these libraries and this font statically, and GNU Unifont's glyphs make it, as a whole, a
work under the GPL, version 2 or later: the page says so, lists each part's licence as packaging/licences.txt
gives it (tools/licences.py), names each library with its licence text, taken from the Debian source trees
the decoders were built from (the web decoders' prefix, src/) and from the installed packages' copyright
files, and links the complete source. A licence file that is missing stops the build: a site must never go
out with a notice left off.
"""
import gzip
import hashlib
import html
import io
import os
import pathlib
import subprocess
import sys
import tarfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tools"))
import licences  # noqa: E402

ARCHIVE = "netaporon-web-source.tar.gz"
# The Debian source packages of the libraries the wasm links, as the build fetched them from Debian
# (tools/cross/web_deps.sh); the archive holds each, so a build from it fetches nothing.
DEBIAN_SOURCES = ["libjpeg-turbo", "mpg123", "libogg", "libvorbis", "libsamplerate"]
# What was compiled in from Debian's binary packages: (name in the archive's third-party/, installed file).
COMPILED_IN = [("unifont/unifont_jp.hex", "/usr/share/unifont/unifont_jp.hex"),
               ("unifont/copyright", "/usr/share/doc/unifont/copyright"),
               ("stb/stb_image.h", "/usr/include/stb/stb_image.h"),
               ("stb/copyright", "/usr/share/doc/libstb-dev/copyright")]

# name, what it does in the game, its parts in packaging/licences.txt, licence files ("deps:" = in the
# decoders' Debian source trees).
LIBRARIES = [
    ("libmpg123", "MP3 の音声の展開", ["libmpg123"],
     ["deps:mpg123-*/COPYING", "deps:mpg123-*/debian/copyright"]),
    ("libogg", "Ogg 形式の読み込み", ["libogg"],
     ["deps:libogg-*/COPYING", "deps:libogg-*/debian/copyright"]),
    ("libvorbis", "Ogg Vorbis の音声の展開", ["libvorbis"],
     ["deps:libvorbis-*/COPYING", "deps:libvorbis-*/debian/copyright"]),
    ("libjpeg-turbo", "JPEG 画像の展開", ["libjpeg-turbo"],
     ["deps:libjpeg-turbo-*/LICENSE.md", "deps:libjpeg-turbo-*/README.ijg", "deps:libjpeg-turbo-*/debian/copyright"]),
    ("libsamplerate", "音声のサンプリング周波数の変換", ["libsamplerate"],
     ["deps:libsamplerate-*/COPYING", "deps:libsamplerate-*/debian/copyright"]),
    ("stb (stb_image)", "PNG 画像の展開", ["stb_image"],
     ["/usr/share/doc/libstb-dev/copyright"]),
    ("GNU Unifont", "文字のグリフ (ゲームに組み込んだ日本語のフォント)", ["GNU Unifont's glyphs"],
     ["/usr/share/doc/unifont/copyright"]),
    ("Emscripten runtime (JavaScript runtime, musl libc, libc++, libc++abi, compiler-rt)",
     "WebAssembly の実行環境と C/C++ の標準ライブラリ",
     ["Emscripten's runtime", "libc++, libc++abi and compiler-rt", "musl libc"],
     ["/usr/share/doc/emscripten/copyright", "/usr/share/emscripten/system/lib/libc/musl/COPYRIGHT"]),
]


def licence_files(entries, deps: pathlib.Path):
    found = []
    for entry in entries:
        if entry.startswith("deps:"):
            matches = sorted((deps / "src").glob(entry[5:]))
            if not matches:
                raise SystemExit(f"notices: no {entry[5:]} under {deps / 'src'}")
            found.append(matches[0])
        else:
            path = pathlib.Path(entry)
            if not path.is_file():
                raise SystemExit(f"notices: {path} missing")
            found.append(path)
    return found


def page(style: str, icon: str, archive: dict, deps: pathlib.Path) -> str:
    whole = licences.licence("The program as a whole")
    out = ['<!doctype html>\n<html lang="ja">\n<head>\n<meta charset="utf-8">\n'
           '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
           '<title>ネタポロン — ライセンスとソース</title>\n'
           f'<link rel="icon" type="image/png" href="{html.escape(icon)}">\n'
           f'<link rel="stylesheet" href="{html.escape(style)}">\n</head>\n<body class="notices">\n'
           '<h1>ネタポロン — ライセンスとソース</h1>\n'
           '<p><a href="./">ゲームに戻る</a></p>\n'
           '<h2 id="licence">ライセンス</h2>\n'
           '<p id="licence-note">ゲーム自身のコードと絵と音は MIT ライセンスです (アーカイブの netaporon/LICENSE)。'
           'ゲームの wasm には GNU Unifont のグリフ (GPL バージョン 2 以降) が入っているため、wasm 全体は GNU '
           '一般公衆利用許諾書 (GPL) バージョン 2 以降で配布しています。'
           f'The game\'s own code, pictures and sounds are under the MIT licence; the wasm also holds GNU '
           f'Unifont\'s glyphs, so the wasm as a whole is distributed under the GNU GPL, version 2 or later '
           f'({html.escape(whole)}), with its complete source below. Each part and its licence:</p>\n'
           '<ul id="licences">\n']
    out += [f'<li>{html.escape(line)}</li>\n' for line in licences.lines("web")]
    out.append('</ul>\n'
               '<h2 id="source">ソース</h2>\n'
               '<p id="source-note">このサイトのゲームの完全なソース (ゲームのソースと、組み込んだ各ライブラリの Debian のソース'
               'パッケージ (ビルドに使ったもの)、Unifont のグリフ、stb_image): '
               f'<a id="source-archive" href="{ARCHIVE}">{ARCHIVE}</a> ({archive["size"]:,} バイト, SHA-256 '
               f'<code>{archive["sha256"]}</code>)。</p>\n'
               '<h2>組み込んだライブラリとフォント</h2>\n<ul id="libraries">\n')
    for name, role, parts, _ in LIBRARIES:
        out.append(f'<li><a href="#{anchor(name)}">{html.escape(name)}</a> — {html.escape(role)} '
                   f'({html.escape(stated(parts))})</li>\n')
    out.append('</ul>\n')
    for name, role, parts, entries in LIBRARIES:
        out.append(f'<section class="library" id="{anchor(name)}">\n<h3>{html.escape(name)}</h3>\n'
                   f'<p>{html.escape(role)}。ライセンス: {html.escape(stated(parts))}</p>\n')
        for path in licence_files(entries, deps):
            text = path.read_text(encoding="utf-8", errors="replace")
            out.append(f'<details><summary>{html.escape(path.name)}</summary><pre>{html.escape(text)}</pre>'
                       '</details>\n')
        out.append('</section>\n')
    out.append('</body>\n</html>\n')
    return "".join(out)


def stated(parts) -> str:
    """The licence of one part, or of several as "PART: LICENCE; ...", from packaging/licences.txt."""
    if len(parts) == 1:
        return licences.licence(parts[0])
    return "; ".join(f"{part}: {licences.licence(part)}" for part in parts)


def anchor(name: str) -> str:
    return "lib-" + "".join(c if c.isalnum() else "-" for c in name.split(" ")[0].lower())


def tree_files(source: pathlib.Path) -> list:
    """The game's files: those git tracks, or, in a tree unpacked from the archive, every file but build
    folders and third-party/ (which the archive adds afresh)."""
    try:
        listed = subprocess.run(["git", "-C", str(source), "rev-parse", "--show-toplevel"], capture_output=True)
        in_git = listed.returncode == 0 and pathlib.Path(listed.stdout.decode().strip()).resolve() == source.resolve()
    except OSError:
        in_git = False
    if in_git:
        listed = subprocess.run(["git", "-C", str(source), "ls-files", "-z"], check=True, capture_output=True).stdout
        names = [name for name in listed.decode("utf-8").split("\0") if name]
    else:
        names = []
        for root, dirs, files in os.walk(source):
            relative = pathlib.Path(root).relative_to(source)
            if relative == pathlib.Path("."):
                dirs[:] = [d for d in dirs if d != ".git" and d != "third-party" and not d.startswith("build")]
            names += [str(relative / name) for name in files]
    return sorted(name for name in names if (source / name).is_file())


def write_source_archive(site: pathlib.Path, source: pathlib.Path, deps: pathlib.Path) -> dict:
    """Writes ARCHIVE into the site, the wasm's complete source, all under netaporon/: the game's files as
    they are in the tree, and third-party/ with the Debian source package of every library in the wasm
    (.dsc, upstream and Debian tarballs, as built), Unifont's glyphs and stb_image. Unpacked, its
    tools/cross/web_build.sh takes the libraries' sources, the glyphs and stb_image from there. Same input,
    same bytes: fixed times and owners, sorted names, run bits kept."""
    members = [(f"netaporon/{name}", source / name) for name in tree_files(source)]
    versions = []
    for package in DEBIAN_SOURCES:
        dscs = sorted((deps / "src").glob(f"{package}_*.dsc"))
        if not dscs:
            raise SystemExit(f"notices: the Debian source of {package} is not in {deps / 'src'}")
        listed = dsc_files(dscs[0])
        missing = [name for name in listed if not (deps / "src" / name).is_file() and not name.endswith(".asc")]
        if missing:
            raise SystemExit(f"notices: {package}'s Debian source lacks {missing} in {deps / 'src'}")
        for path in [dscs[0]] + [deps / "src" / name for name in listed if (deps / "src" / name).is_file()]:
            members.append((f"netaporon/third-party/{package}/{path.name}", path))
        versions.append(f"  {package:<15} {dsc_field(dscs[0], 'Version')}")
    for name, installed in COMPILED_IN:
        bundled = source / "third-party" / name
        members.append((f"netaporon/third-party/{name}", bundled if bundled.is_file() else pathlib.Path(installed)))
    readme = ("The source of everything the web site's wasm holds besides the game's own code, as it was built.\n\n"
              "Debian source packages, one folder each (unpack one by hand with dpkg-source -x --no-check NAME.dsc):\n"
              + "\n".join(versions) + "\n"
              "unifont/  GNU Unifont's Japanese glyphs (unifont_jp.hex), converted into the game's font table by\n"
              "          tools/fontgen, and Debian's copyright file of the unifont package.\n"
              "stb/      stb_image.h (from Debian's libstb-dev), the PNG decoder, and its copyright file.\n\n"
              "Building from this folder (Debian 12 with the packages of tools/setup.sh linux web) uses these\n"
              "copies and fetches no library: tools/cross/web_build.sh builds the site in build-web/www.\n")
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as tar:
        entries = [(name, path.read_bytes(), path.stat().st_mode & 0o100 and not name.startswith("netaporon/third-party/"))
                   for name, path in members]
        entries.append(("netaporon/third-party/README.txt", readme.encode("utf-8"), False))
        for name, data, runnable in sorted(entries):
            info = tarfile.TarInfo(name)
            info.size, info.mtime, info.mode = len(data), 0, 0o755 if runnable else 0o644
            tar.addfile(info, io.BytesIO(data))
    data = gzip.compress(buffer.getvalue(), compresslevel=6, mtime=0)
    (site / ARCHIVE).write_bytes(data)
    return {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()}


def dsc_field(dsc: pathlib.Path, field: str) -> str:
    for line in dsc.read_text(encoding="utf-8", errors="replace").splitlines():
        if line.startswith(field + ": "):
            return line.split(": ", 1)[1].strip()
    return ""


def dsc_files(dsc: pathlib.Path) -> list:
    """The file names a .dsc's Files field lists."""
    names, inside = [], False
    for line in dsc.read_text(encoding="utf-8", errors="replace").splitlines():
        if line.startswith("Files:"):
            inside = True
        elif inside and line.startswith(" ") and len(line.split()) == 3:
            names.append(line.split()[2])
        elif inside:
            inside = False
    return names
