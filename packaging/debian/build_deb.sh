#!/usr/bin/env bash
# Puts the built game into a package tree and turns it into a .deb with debhelper's own tools, the way a
# Debian package build finishes after `make install`: copyright and changelog, manual page, stripping,
# compression, permissions, dependencies from the binary's shared libraries (dh_shlibdeps), control file,
# checksums. Run by the `deb` target of packaging/debian/CMakeLists.txt.
set -euo pipefail

while (($#)); do
  case "$1" in
    --arch) arch=$2 ;;            # the package's Debian architecture: the compiler's target (amd64, arm64)
    --source) source=$2 ;;        # packaging/debian
    --generated) generated=$2 ;;  # changelog, man page, metainfo and launcher with the version filled in
    --work) work=$2 ;;            # a scratch folder, emptied first
    --program) program=$2 ;;
    --assets) assets=$2 ;;
    --icons) icons=$2 ;;
    --out) out=$2 ;;
    *) echo "build_deb.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

# debhelper works for the package's architecture, also when it is not this machine's (a cross build):
# dh_strip takes that architecture's strip, dh_shlibdeps its libraries, dh_gencontrol writes its name.
eval "$(dpkg-architecture -a"$arch" -s)"

icon_sizes=(16 22 24 32 48 64 128 256)
for size in "${icon_sizes[@]}"; do
  [ -f "$icons/netaporon_$size.png" ] || { echo "build_deb.sh: missing icon $icons/netaporon_$size.png" >&2; exit 1; }
done

# The same sources give the same package, byte for byte: every file time in it is clamped to the release's
# date from the changelog, as a Debian package build does.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$generated/changelog" -STimestamp)}
export SOURCE_DATE_EPOCH

rm -rf "$work"
mkdir -p "$work/debian" "$out"
cd "$work"
# debhelper reads the package description from debian/: a minimal one, with no rules of its own.
cp "$source/control" "$source/copyright" debian/
cp "$generated/changelog" debian/changelog
[ ! -f "$source/lintian-overrides" ] || cp "$source/lintian-overrides" debian/netaporon.lintian-overrides

root=debian/netaporon
install -D -m 0755 "$program" "$root/usr/lib/games/netaporon/netaporon"
install -D -m 0755 "$generated/launcher.sh" "$root/usr/games/netaporon"
for folder in img sound; do
  install -d "$root/usr/share/games/netaporon/$folder"
  install -m 0644 "$assets/$folder"/* "$root/usr/share/games/netaporon/$folder/"
done
install -D -m 0644 "$source/netaporon.desktop" "$root/usr/share/applications/netaporon.desktop"
install -D -m 0644 "$generated/io.github.netaporon.netaporon.metainfo.xml" \
  "$root/usr/share/metainfo/io.github.netaporon.netaporon.metainfo.xml"
for size in "${icon_sizes[@]}"; do
  install -D -m 0644 "$icons/netaporon_$size.png" "$root/usr/share/icons/hicolor/${size}x$size/apps/netaporon.png"
done

dh_testdir
dh_installdocs               # the copyright file
dh_installchangelogs         # debian/changelog as the native package's changelog
dh_installman "$generated/netaporon.6"
dh_lintian
dh_strip --no-automatic-dbgsym
dh_compress
dh_fixperms
dh_shlibdeps
dh_installdeb
dh_gencontrol
dh_md5sums
dh_builddeb --destdir="$out"
