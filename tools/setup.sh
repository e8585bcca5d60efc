#!/usr/bin/env bash
# Installs the Debian packages a target needs, when any is missing; safe to run again.
#   tools/setup.sh [linux] [windows] [web] [package]   (no argument: linux)
# ./play installs only what the Linux game needs; ./test installs every target's packages.
set -euo pipefail

declare -A target_packages=(
  [linux]="build-essential cmake pkg-config python3
    libsdl2-dev libsdl2-image-dev libgtk-3-dev libx11-dev unifont
    libmpg123-dev libjpeg62-turbo-dev libvorbis-dev libsamplerate0-dev libstb-dev
    googletest libgtest-dev libbenchmark-dev
    xvfb openbox xdotool imagemagick x11-utils x11-apps lame twolame sox
    pulseaudio pulseaudio-utils stress-ng
    clang-14 libclang-rt-14-dev"
  [windows]="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine fonts-vlgothic dpkg-dev zip unzip"
  [web]="emscripten chromium dpkg-dev nodejs libstb-dev python3 lame sox"
  # Debian's npm, for machines whose nodejs does not bring its own (tools/cross/web_build.sh asks for it).
  [npm]="npm"
  [package]="dpkg-dev debhelper lintian desktop-file-utils appstream"
)

targets=("$@")
((${#targets[@]})) || targets=(linux)
missing=()
for target in "${targets[@]}"; do
  [ -n "${target_packages[$target]+set}" ] || { echo "setup: unknown target '$target'" >&2; exit 2; }
  for p in ${target_packages[$target]}; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -o DPkg::Lock::Timeout=600 -qq
  "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" >/dev/null
fi
