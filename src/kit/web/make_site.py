#!/usr/bin/env python3
"""Stages the web build as a static site: the page, its style, the game's .js/.wasm/.data and a favicon.

    make_site.py --build DIR --page DIR --icon PNG --out DIR

Every file but index.html carries a hash of its contents in its name, so a browser that kept an old copy
never pairs it with a new page. All links are relative: the folder works from any server and any path.
"""
import argparse
import hashlib
import json
import pathlib
import shutil


def hashed_name(path: pathlib.Path) -> str:
    digest = hashlib.sha256(path.read_bytes()).hexdigest()[:16]
    return f"{path.stem}.{digest}{path.suffix}"


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path, help="folder with game.js, game.wasm, game.data")
    parser.add_argument("--page", required=True, type=pathlib.Path, help="folder with index.html and style.css")
    parser.add_argument("--icon", required=True, type=pathlib.Path)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()

    staging = args.out.with_name(args.out.name + ".new")
    shutil.rmtree(staging, ignore_errors=True)
    staging.mkdir(parents=True)
    names = {}
    for source in [args.build / "game.js", args.build / "game.wasm", args.build / "game.data",
                   args.page / "style.css"]:
        names[source.name] = hashed_name(source)
        shutil.copyfile(source, staging / names[source.name])
    icon = "favicon." + hashlib.sha256(args.icon.read_bytes()).hexdigest()[:16] + ".png"
    shutil.copyfile(args.icon, staging / icon)

    page = (args.page / "index.html").read_text(encoding="utf-8")
    runtime_files = {name: names[name] for name in ("game.wasm", "game.data")}
    for marker, value in {"@ICON@": icon, "@STYLE@": names["style.css"], "@JS@": names["game.js"],
                          "@FILES@": json.dumps(runtime_files)}.items():
        if marker not in page:
            raise SystemExit(f"make_site: {marker} missing from the page")
        page = page.replace(marker, value)
    (staging / "index.html").write_text(page, encoding="utf-8")

    # Swap the finished folder in whole, so a server never hands out half a site.
    old = args.out.with_name(args.out.name + ".old")
    shutil.rmtree(old, ignore_errors=True)
    if args.out.exists():
        args.out.rename(old)
    staging.rename(args.out)
    shutil.rmtree(old, ignore_errors=True)


if __name__ == "__main__":
    main()
