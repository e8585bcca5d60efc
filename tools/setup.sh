#!/usr/bin/env bash
# Installs the Debian packages a target needs, when any is missing; safe to run again.
#   tools/setup.sh [linux] [windows] [web] [package] [arm64]   (no argument: linux)
# ./play installs only what the Linux game needs; ./test installs every target's packages.
set -euo pipefail

declare -A target_packages=(
  [linux]="build-essential cmake pkg-config python3
    libsdl2-dev libsdl2-image-dev libgtk-3-dev libx11-dev libpulse-dev unifont
    libmpg123-dev libjpeg62-turbo-dev libvorbis-dev libsamplerate0-dev libstb-dev
    googletest libgtest-dev libbenchmark-dev
    xvfb openbox xdotool imagemagick x11-utils x11-apps lame twolame sox
    pulseaudio pulseaudio-utils stress-ng
    clang-14 libclang-rt-14-dev"
  [windows]="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine fonts-vlgothic dpkg-dev zip unzip"
  # The web bench: stress-ng for its busy figures, pulseaudio (and its tools) to hear the page at a sink.
  [web]="emscripten chromium dpkg-dev nodejs libstb-dev python3 lame sox pulseaudio pulseaudio-utils stress-ng"
  # Debian's npm, for machines whose nodejs does not bring its own (tools/cross/web_build.sh asks for it).
  [npm]="npm"
  [package]="dpkg-dev debhelper lintian desktop-file-utils appstream"
  # 64-bit ARM Linux (tools/arm64): Debian's cross compiler, qemu-user to run what it builds, and the
  # game's libraries for arm64 installed beside this machine's own (multiarch).
  [arm64]="crossbuild-essential-arm64 qemu-user
    libsdl2-dev:arm64 libsdl2-image-dev:arm64 libgtk-3-dev:arm64 libx11-dev:arm64 libpulse-dev:arm64
    libmpg123-dev:arm64 libjpeg62-turbo-dev:arm64 libvorbis-dev:arm64 libsamplerate0-dev:arm64
    libgtest-dev:arm64"
)

targets=("$@")
((${#targets[@]})) || targets=(linux)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
missing=()
for target in "${targets[@]}"; do
  [ -n "${target_packages[$target]+set}" ] || { echo "setup: unknown target '$target'" >&2; exit 2; }
  for p in ${target_packages[$target]}; do
    # A package of another architecture (name:arch) needs dpkg to know that architecture; the
    # apt-get update below then fetches its package lists.
    arch=${p#*:}
    if [ "$arch" != "$p" ] && [ "$arch" != "$(dpkg --print-architecture)" ] &&
       ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      echo "setup: adding the $arch architecture"
      "${sudo[@]}" dpkg --add-architecture "$arch"
    fi
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -o DPkg::Lock::Timeout=600 -qq
  "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" >/dev/null
fi
