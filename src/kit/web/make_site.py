#!/usr/bin/env python3
"""Stages the web build as a static site.

    make_site.py --build DIR --page DIR --icon PNG --web-icons DIR --deps DIR --source DIR --out DIR

What lands in the folder:
  index.html               the page (never cached by name: it is the one file that says which build this is);
                           no inline script or style, so a strict Content-Security-Policy allows it
  fit.<hash>.js            the page's layout: the game's size, the controls
  load.<hash>.js           the page's loader
  game.<hash>.js           the runtime, a plain script the page checks by its integrity hash (a host may
                           not run a script made from bytes in the page)
  game.<hash>.wasm.gzip    the wasm and the preloaded files, gzip-packed: many static hosts send .wasm and
  game.<hash>.data.gzip    .data as they lie, so packing them here is what makes them small on the wire. The
                           page checks each against the size and SHA-256 listed in it (packed, or unpacked
                           when a host unpacked it on the way), unpacks it with DecompressionStream as it
                           arrives and hands the bytes to the runtime; the game still reads img/... and
                           sound/... by name.
  style.<hash>.css, favicon.<hash>.png, icon-<N>.<hash>.png
  manifest.webmanifest     installing the page as an app
  sw.js                    the service worker that keeps a verified copy for playing offline
  notices.html             the libraries and font in the game, their licences, and the source archive
  netaporon-web-source.tar.gz   the game's source and the LGPL library's Debian source as built

Every hashed name carries a hash of the file's contents, so a browser that kept an old copy never pairs it
with a new page. All links are relative: the folder works from any server and any path.
"""
import argparse
import base64
import gzip
import hashlib
import json
import pathlib
import shutil
import sys

sys.dont_write_bytecode = True  # Keep the source folder clean.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import notices  # noqa: E402

THEME_COLOUR = "#404870"       # The dialogs' title bar.
BACKGROUND_COLOUR = "#202020"  # The page behind the canvas.


def short_hash(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()[:16]


def pack(data: bytes) -> bytes:
    # mtime 0: the same input always gives the same bytes, so the same name.
    return gzip.compress(data, compresslevel=9, mtime=0)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path, help="folder with game.js, game.wasm, game.data")
    parser.add_argument("--page", required=True, type=pathlib.Path, help="folder with index.html, style.css, sw.js")
    parser.add_argument("--icon", required=True, type=pathlib.Path, help="the favicon (PNG)")
    parser.add_argument("--web-icons", required=True, type=pathlib.Path, help="folder with netaporon_192/512.png")
    parser.add_argument("--deps", required=True, type=pathlib.Path, help="the web decoders' prefix (its src/)")
    parser.add_argument("--source", required=True, type=pathlib.Path, help="the game's source tree (a git checkout)")
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()

    staging = args.out.with_name(args.out.name + ".new")
    shutil.rmtree(staging, ignore_errors=True)
    staging.mkdir(parents=True)

    def place(name: str, data: bytes) -> None:
        (staging / name).write_bytes(data)

    # The runtime, sent as it is: name -> where it lies, its size, its SHA-256 and the integrity value the
    # page's script element carries.
    runtime = (args.build / "game.js").read_bytes()
    files = {"game.js": {"path": f"game.{short_hash(runtime)}.js", "size": len(runtime),
                         "sha256": hashlib.sha256(runtime).hexdigest(),
                         "integrity": "sha256-" + base64.b64encode(hashlib.sha256(runtime).digest()).decode()}}
    place(files["game.js"]["path"], runtime)
    # Packed files: name -> where it lies, its bytes on the wire (packed) and their SHA-256, and the same
    # unpacked (what a host that unpacks it on the way hands over).
    for source in [args.build / "game.wasm", args.build / "game.data"]:
        data = source.read_bytes()
        packed = pack(data)
        path = f"{source.stem}.{short_hash(data)}{source.suffix}.gzip"
        place(path, packed)
        files[source.name] = {"path": path, "packed": len(packed), "size": len(data),
                              "sha256": hashlib.sha256(packed).hexdigest(),
                              "sha256_unpacked": hashlib.sha256(data).hexdigest()}
    plain = {}  # Hashed files sent as they are: name -> path.
    for name, source in [("style.css", args.page / "style.css"), ("fit.js", args.page / "fit.js"),
                         ("load.js", args.page / "load.js"),
                         ("favicon.png", args.icon),
                         ("icon-192.png", args.web_icons / "netaporon_192.png"),
                         ("icon-512.png", args.web_icons / "netaporon_512.png")]:
        data = source.read_bytes()
        stem, suffix = name.rsplit(".", 1)
        plain[name] = f"{stem}.{short_hash(data)}.{suffix}"
        place(plain[name], data)

    manifest = {
        "id": "./", "name": "ネタポロン", "short_name": "ネタポロン", "lang": "ja",
        "description": "回転寿司のお皿を取るマウスのゲーム",
        "start_url": "./", "scope": "./", "display": "standalone",
        "background_color": BACKGROUND_COLOUR, "theme_color": THEME_COLOUR,
        "icons": [{"src": plain[f"icon-{n}.png"], "sizes": f"{n}x{n}", "type": "image/png", "purpose": "any"}
                  for n in (192, 512)],
    }
    place("manifest.webmanifest", (json.dumps(manifest, ensure_ascii=False, indent=1) + "\n").encode("utf-8"))

    # The build's identity: every hashed name. A new build has a new one, and its worker a new cache.
    build_id = short_hash("\n".join(sorted([f["path"] for f in files.values()] + list(plain.values()))).encode())
    site_json = json.dumps({"files": files, "build": build_id}, separators=(",", ":"))
    # What the worker keeps, each hashed file with the size and SHA-256 it must have: the packed ones as the
    # page lists them (either form), the plain ones here.
    verified = [[f["path"], f["packed"], f["sha256"], f["size"], f["sha256_unpacked"]]
                for f in files.values() if "packed" in f]
    for path in [files["game.js"]["path"]] + list(plain.values()):
        data = (staging / path).read_bytes()
        verified.append([path, len(data), hashlib.sha256(data).hexdigest()])

    archive = notices.write_source_archive(staging, args.source, args.deps)
    place("notices.html", notices.page(plain["style.css"], plain["favicon.png"], archive, args.deps).encode("utf-8"))

    fill(args.page / "sw.js", staging / "sw.js", {
        "@BUILD@": build_id, "@VERIFIED@": json.dumps(verified, separators=(",", ":")),
        "@PAGES@": json.dumps(["./", "manifest.webmanifest", "sw.js"])})
    fill(args.page / "index.html", staging / "index.html", {
        "@ICON@": plain["favicon.png"], "@TOUCH_ICON@": plain["icon-192.png"], "@STYLE@": plain["style.css"],
        "@THEME@": THEME_COLOUR, "@FIT_SCRIPT@": plain["fit.js"], "@LOAD_SCRIPT@": plain["load.js"], "@SITE@": site_json})

    # Swap the finished folder in whole, so a server never hands out half a site.
    old = args.out.with_name(args.out.name + ".old")
    shutil.rmtree(old, ignore_errors=True)
    if args.out.exists():
        args.out.rename(old)
    staging.rename(args.out)
    shutil.rmtree(old, ignore_errors=True)


def fill(template: pathlib.Path, out: pathlib.Path, values: dict) -> None:
    text = template.read_text(encoding="utf-8")
    for marker, value in values.items():
        if marker not in text:
            raise SystemExit(f"make_site: {marker} missing from {template.name}")
        text = text.replace(marker, value)
    out.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
