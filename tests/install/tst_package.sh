#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The Debian package CPack makes from the build tree: its name and version
# are the project's; it depends on the packages that own the Qt libraries
# and FFTW's library the programs link and the platform plugins they load
# at run time, on the fonts, and on no -dev package; it holds exactly the install's files under
# /usr, with a Debian changelog and a machine-readable copyright file; its
# homepage and maintainer agree with the metainfo and the changelog;
# lintian, where installed, finds no error or warning in it; and each of
# its programs reports the package's version.
#
# Usage: tst_package.sh CPACK BUILD_DIR VERSION APP_ID "PROGRAM..." "QT_FILE..."
# where QT_FILE are the Qt libraries and plugins and the other libraries the
# programs need.
set -uo pipefail

cpack="$1"
build="$2"
version="$3"
app_id="$4"
read -r -a programs <<< "$5"
read -r -a qt_files <<< "$6"
source "$(dirname "$0")/layout.sh"

for tool in dpkg-deb dpkg-query dpkg-shlibdeps dpkg-parsechangelog file; do
    if ! command -v "$tool" > /dev/null; then
        echo "FAIL: $tool is not installed (scripts/test installs it)"
        exit 1
    fi
done

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" > "$out/cpack.log" 2>&1; then
    echo "FAIL: cpack did not make the package:"
    cat "$out/cpack.log"
    exit 1
fi
deb="$out/velmorit_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
    echo "FAIL: no $(basename "$deb"); cpack made: $(cd "$out" && ls -- *.deb)"
    exit 1
fi

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

[ "$(dpkg-deb -f "$deb" Package)" = velmorit ] || fail "the package is named \"$(dpkg-deb -f "$deb" Package)\""
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is \"$(dpkg-deb -f "$deb" Version)\""

# The package names in the relation fields, one a line, without versions.
relations="$(dpkg-deb -f "$deb" Pre-Depends Depends Recommends | sed 's/^[A-Za-z-]*: //')"
depends="$(dpkg-deb -f "$deb" Depends)"
names() {
    tr ',|' '\n\n' <<< "$1" | sed 's/(.*)//; s/^ *//; s/ *$//' | grep -v '^$'
}
dev="$(names "$relations" | grep -e '-dev$' -e '-dev:' | xargs)"
[ -z "$dev" ] || fail "the package wants build packages: $dev"

# libc6 is named by no one but dpkg-shlibdeps: it ran.
wanted=(fonts-liberation2 libc6)
for file in "${qt_files[@]}"; do
    owner="$(dpkg-query -S "$file" 2> /dev/null | head -n 1 | sed 's/[:,].*//')"
    if [ -z "$owner" ]; then
        fail "no package owns $file"
        continue
    fi
    wanted+=("$owner")
done
for name in "${wanted[@]}"; do
    names "$depends" | grep -qx -- "$name" || fail "the package does not depend on $name: Depends: $depends"
done

dpkg-deb -x "$deb" "$out/root"
check_files "$out/root/usr" "$app_id" "${programs[@]}" || failures=$((failures + 1))

# The changelog is Debian's kind, its newest entry the package's version and
# its maintainer the package's; the homepage is the metainfo's.
doc="$out/root/usr/share/doc/velmorit"
if [ -f "$doc/changelog.gz" ]; then
    gzip -dc "$doc/changelog.gz" > "$out/changelog"
    logged="$(dpkg-parsechangelog -l "$out/changelog" -S Version 2>&1)"
    [ "$logged" = "$version" ] || fail "the changelog's newest version is \"$logged\""
    logged="$(dpkg-parsechangelog -l "$out/changelog" -S Maintainer 2>&1)"
    [ "$logged" = "$(dpkg-deb -f "$deb" Maintainer)" ] \
        || fail "the changelog's maintainer is \"$logged\", the package's \"$(dpkg-deb -f "$deb" Maintainer)\""
fi
if [ -f "$doc/copyright" ]; then
    head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        || fail "the copyright file is not in the machine-readable format"
fi
metainfo="$out/root/usr/share/metainfo/$app_id.metainfo.xml"
if [ -f "$metainfo" ]; then
    homepage="$(sed -n 's|^ *<url type="homepage">\(.*\)</url>$|\1|p' "$metainfo")"
    [ -n "$homepage" ] && [ "$(dpkg-deb -f "$deb" Homepage)" = "$homepage" ] \
        || fail "the package's Homepage is \"$(dpkg-deb -f "$deb" Homepage)\", the metainfo's \"$homepage\""
fi
# lintian, as scripts/package runs it: no error, no warning.
"$(dirname "$0")/../../packaging/lintian-check" "$deb" > "$out/lintian.log" 2>&1
case $? in
    0) ;;
    77) echo "lintian is not installed: the package was not checked with it" ;;
    *) fail "lintian: $(cat "$out/lintian.log")" ;;
esac

# Each program, the window too, with no display to lean on.
for program in "${programs[@]}"; do
    [ -x "$out/root/usr/bin/$program" ] || continue
    reported="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$out/root/usr/bin/$program" --version 2> /dev/null)"
    [ "$reported" = "$program $version" ] || fail "the packaged $program --version says \"$reported\""
done

[ "$failures" -eq 0 ]
