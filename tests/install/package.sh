#!/usr/bin/env bash
# The Debian package made by CPack from this build, inspected with dpkg-deb and lintian: the
# installed files under /usr, the package's name and version, Depends worked out from the
# libraries plus the fonts, no maintainer scripts, no lintian error, and in a release build
# binaries hardened as Debian's own.
# Usage: package.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/common.sh"

# gzip rather than the package's xz: the same contents, made in a fifth of the time.
cpack -G DEB -B "$work" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip --config "$build/CPackConfig.cmake" \
  >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$work/tarvell_${version}_$arch.deb
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarvell ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"

# Depends: each library the binaries link (found by dpkg-shlibdeps) and the two font packages
# the drawing code names; none of them this package itself.
depends=$(field Depends)
sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends" >"$work/depends"
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
  libqt6svg6 zlib1g fonts-arphic-uming fonts-wqy-zenhei; do
  grep -qxF "$needed" "$work/depends" || fail "Depends lacks $needed: $depends"
done
grep -qxF tarvell "$work/depends" && fail "the package depends on itself: $depends"

# Contents: the install tree's files under /usr, owned by root, the library not executable.
dpkg-deb -c "$deb" >"$work/contents"
awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' "$work/contents" | LC_ALL=C sort \
  >"$work/found"
diff -u "$work/expected" "$work/found" || fail "the package's files differ from installed-files.txt"
awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$work/contents" ||
  fail "files not owned by root"
grep -q '^-rw-r--r-- .* ./usr/lib/tarvell/libFerrox.so$' "$work/contents" ||
  fail "the report library is not installed rw-r--r--"

# Triggers of the MIME, desktop and icon packages update their databases: no scripts here.
dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -Ev '^(control|md5sums)?$' \
  >"$work/scripts" && fail "maintainer scripts: $(cat "$work/scripts")"

lintian --fail-on error --display-info --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian reports errors"; }

# A release build's binaries are hardened as Debian builds its packages: fortified functions,
# relocations bound at start. An unoptimised build cannot fortify, so it is not asked.
if grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt"; then
  ! grep -E 'hardening-no-(fortify-functions|bindnow|relro)' "$work/lintian.log" ||
    fail "lintian finds the release binaries not hardened"
fi
