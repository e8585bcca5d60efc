"""The web site's notices page and its source archive (used by make_site.py).

The wasm holds these libraries and this font statically; the page names each with its licence text, taken
from the Debian source trees the decoders were built from (the web decoders' prefix, src/) and from the
installed packages' copyright files. A licence file that is missing stops the build: a site must never go
out with a notice left off.
"""
import gzip
import hashlib
import html
import io
import pathlib
import subprocess
import tarfile

ARCHIVE = "netaporon-web-source.tar.gz"
# The source of the LGPL library, as the build fetched it from Debian (tools/cross/web_deps.sh).
LGPL_SOURCE = "mpg123"
FONT_SOURCE = pathlib.Path("/usr/share/unifont/unifont_jp.hex")

# name, what it does in the game, licence, licence files ("deps:" = in the decoders' Debian source trees).
LIBRARIES = [
    ("libmpg123", "MP3 の音声の展開", "LGPL-2.1-or-later",
     ["deps:mpg123-*/COPYING", "deps:mpg123-*/debian/copyright"]),
    ("libogg", "Ogg 形式の読み込み", "BSD-3-Clause",
     ["deps:libogg-*/COPYING", "deps:libogg-*/debian/copyright"]),
    ("libvorbis", "Ogg Vorbis の音声の展開", "BSD-3-Clause",
     ["deps:libvorbis-*/COPYING", "deps:libvorbis-*/debian/copyright"]),
    ("libjpeg-turbo", "JPEG 画像の展開", "IJG, BSD-3-Clause, Zlib",
     ["deps:libjpeg-turbo-*/LICENSE.md", "deps:libjpeg-turbo-*/README.ijg", "deps:libjpeg-turbo-*/debian/copyright"]),
    ("stb (stb_image)", "PNG と BMP 画像の展開", "Public domain or MIT (Expat)",
     ["/usr/share/doc/libstb-dev/copyright"]),
    ("GNU Unifont", "文字のグリフ (ゲームに組み込んだ日本語のフォント)", "GPL-2.0-or-later",
     ["/usr/share/doc/unifont/copyright"]),
    ("Emscripten runtime (JavaScript runtime, musl libc, libc++, libc++abi, compiler-rt)",
     "WebAssembly の実行環境と C/C++ の標準ライブラリ", "MIT and University of Illinois/NCSA, musl: MIT",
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
    out = ['<!doctype html>\n<html lang="ja">\n<head>\n<meta charset="utf-8">\n'
           '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
           '<title>ネタポロン — ライセンスとソース</title>\n'
           f'<link rel="icon" type="image/png" href="{html.escape(icon)}">\n'
           f'<link rel="stylesheet" href="{html.escape(style)}">\n</head>\n<body class="notices">\n'
           '<h1>ネタポロン — ライセンスとソース</h1>\n'
           '<p><a href="./">ゲームに戻る</a></p>\n'
           '<h2 id="source">ソース</h2>\n'
           f'<p id="source-note">このサイトのゲームのソースと、組み込んだ LGPL のライブラリ (libmpg123) の Debian のソース (ビルドに使ったもの): '
           f'<a id="source-archive" href="{ARCHIVE}">{ARCHIVE}</a> ({archive["size"]:,} バイト, SHA-256 '
           f'<code>{archive["sha256"]}</code>)。ゲーム自身は MIT ライセンスです (アーカイブの netaporon/LICENSE)。</p>\n'
           '<h2>組み込んだライブラリとフォント</h2>\n<ul id="libraries">\n']
    for name, role, licence, _ in LIBRARIES:
        out.append(f'<li><a href="#{anchor(name)}">{html.escape(name)}</a> — {html.escape(role)} '
                   f'({html.escape(licence)})</li>\n')
    out.append('</ul>\n')
    for name, role, licence, entries in LIBRARIES:
        out.append(f'<section class="library" id="{anchor(name)}">\n<h3>{html.escape(name)}</h3>\n'
                   f'<p>{html.escape(role)}。ライセンス: {html.escape(licence)}</p>\n')
        for path in licence_files(entries, deps):
            text = path.read_text(encoding="utf-8", errors="replace")
            out.append(f'<details><summary>{html.escape(path.name)}</summary><pre>{html.escape(text)}</pre>'
                       '</details>\n')
        out.append('</section>\n')
    out.append('</body>\n</html>\n')
    return "".join(out)


def anchor(name: str) -> str:
    return "lib-" + "".join(c if c.isalnum() else "-" for c in name.split(" ")[0].lower())


def write_source_archive(site: pathlib.Path, source: pathlib.Path, deps: pathlib.Path) -> dict:
    """Writes ARCHIVE into the site: netaporon/ (the game's tracked files as they are in the tree),
    debian-source/ (the LGPL library's .dsc, upstream and Debian tarballs), unifont/ (the glyph source the
    font table is made from). Same input, same bytes: fixed times and owners, sorted names."""
    try:
        listed = subprocess.run(["git", "-C", str(source), "ls-files", "-z"], check=True, capture_output=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        raise SystemExit(f"notices: the game's files are listed by git, and {source} is no git checkout ({error})")
    names = sorted(name for name in listed.decode("utf-8").split("\0") if name)
    members = [(f"netaporon/{name}", source / name) for name in names if (source / name).is_file()]
    lgpl = sorted(path for path in (deps / "src").glob(f"{LGPL_SOURCE}_*") if path.is_file())
    if not any(path.suffix == ".dsc" for path in lgpl):
        raise SystemExit(f"notices: the Debian source of {LGPL_SOURCE} is not in {deps / 'src'}")
    members += [(f"debian-source/{path.name}", path) for path in lgpl]
    members += [(f"unifont/{FONT_SOURCE.name}", FONT_SOURCE),
                ("unifont/copyright", pathlib.Path("/usr/share/doc/unifont/copyright"))]
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name, path in members:
            info = tarfile.TarInfo(name)
            data = path.read_bytes()
            info.size, info.mtime, info.mode = len(data), 0, 0o755 if path.stat().st_mode & 0o111 else 0o644
            tar.addfile(info, io.BytesIO(data))
    data = gzip.compress(buffer.getvalue(), compresslevel=6, mtime=0)
    (site / ARCHIVE).write_bytes(data)
    return {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
