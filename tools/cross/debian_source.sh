#!/usr/bin/env bash
# Unpacks a Debian source package into a folder, for libraries the cross builds compile themselves.
#   tools/cross/debian_source.sh PACKAGE DEST_DIR
# A source tree unpacked from one of the source archives we publish holds the packages it was built from in
# third-party/PACKAGE/: then that copy is used and nothing is fetched (a build from the archive needs no
# network). Otherwise the package is fetched with a private APT configuration whose source entries are this
# machine's own package sources turned into deb-src, so no root, no lock and no change to the system's APT
# state are needed. Either way the package's files are checked against its .dsc's SHA-256 sums, left in
# DEST_DIR beside the unpacked tree, and the unpacked folder is printed. A folder already unpacked there is
# reused.
set -euo pipefail
package=$1
dest=$(mkdir -p "$2" && cd "$2" && pwd)
existing=$(find "$dest" -maxdepth 1 -mindepth 1 -type d -name "${package}-[0-9]*" | head -n1)
if [ -n "$existing" ]; then echo "$existing"; exit 0; fi

# The .dsc's files, but for the upstream signature (.asc), which the mirror may lack, each as it should be.
check_sums() {  # DSC
  sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$1" | awk 'NF == 3 && $3 !~ /\.asc$/ {print $1 "  " $3}' |
    (cd "$dest" && sha256sum --quiet --strict -c -)
}

bundled="$(cd "$(dirname "$0")/../.." && pwd)/third-party/$package"
if [ -d "$bundled" ]; then
  dsc=$(ls "$bundled/${package}"_*.dsc 2>/dev/null | head -n1)
  [ -n "$dsc" ] || { echo "debian_source: $bundled holds no ${package}_*.dsc" >&2; exit 1; }
  cp -p "$bundled"/* "$dest/"
  dsc="$dest/$(basename "$dsc")"
  log="$dest/$package.log"
  if ! check_sums "$dsc" >"$log" 2>&1 || ! (cd "$dest" && dpkg-source -x --no-check "$dsc" >>"$log" 2>&1); then
    cat "$log" >&2
    echo "debian_source: the bundled source of $package in $bundled is incomplete or damaged" >&2
    exit 1
  fi
  find "$dest" -maxdepth 1 -mindepth 1 -type d -name "${package}-[0-9]*" | head -n1
  exit 0
fi

apt_root="$dest/.apt"
mkdir -p "$apt_root/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/sources.list.d"
: > "$apt_root/sources.list"
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >> "$apt_root/sources.list"
fi
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt_root/sources.list.d/$(basename "$f")"
done
for f in /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" > "$apt_root/sources.list.d/$(basename "$f")"
done
cat > "$apt_root/apt.conf" <<CONF
Dir::State::Lists "$apt_root/lists";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt_root/cache";
Dir::Etc::SourceList "$apt_root/sources.list";
Dir::Etc::SourceParts "$apt_root/sources.list.d";
Debug::NoLocking "true";
CONF
export APT_CONFIG="$apt_root/apt.conf"
log="$apt_root/$package.log"
apt-get update -qq -o Acquire::Retries=3 >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
# The mirror may lack the upstream signature (.asc) that the .dsc lists; apt then reports a failure although
# the source itself arrived. Every other file is checked against the .dsc's SHA-256 sums below, and apt's
# words are shown only when that check fails.
(cd "$dest" && apt-get source --download-only -qq "$package" >>"$log" 2>&1) || true
dsc=$(ls "$dest"/"${package}"_*.dsc 2>/dev/null | head -n1)
if [ -z "$dsc" ] || ! check_sums "$dsc" >>"$log" 2>&1; then
  cat "$log" >&2
  echo "debian_source: could not fetch the source of $package" >&2
  exit 1
fi
(cd "$dest" && dpkg-source -x --no-check "$dsc" >>"$log" 2>&1) || { cat "$log" >&2; exit 1; }
find "$dest" -maxdepth 1 -mindepth 1 -type d -name "${package}-[0-9]*" | head -n1
