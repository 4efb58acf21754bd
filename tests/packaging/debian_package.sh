#!/usr/bin/env bash
# Builds the Debian package with CPack and reads its control data; as root, on a machine where
# Velant is not installed yet, installs it with apt-get, renders a picture with the installed
# velant-render, and removes it again, checking that none of its files stay behind.
# Usage: debian_package.sh BUILD_DIR VERSION
set -u
build=$1
version=$2
work=$(mktemp -d)
installed=
cleanup() {
    [ -n "$installed" ] && apt-get purge -y -q velant >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$work/out/velant_${version}_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velant ] || fail "package name '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "version '$(field Version)'"
[ "$(field Architecture)" = amd64 ] || fail "architecture '$(field Architecture)'"
[ "$(field Section)" = graphics ] || fail "section '$(field Section)'"
description=$(field Description)
[ "$(echo "$description" | head -n 1)" = "morph one still picture into another" ] ||
    fail "the description starts '$(echo "$description" | head -n 1)'"
# CMake's list separator must not leak into the lines of the long description.
[ "$(echo "$description" | wc -l)" -gt 3 ] && ! echo "$description" | grep -q '^ *;' ||
    fail "the long description is malformed: $description"
# The dependencies come from the libraries the programs link, with their versions.
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libavcodec59 \
    libavformat59 libswscale6 libavutil57; do
    case ", $depends" in
    *", $library (>= "*) ;;
    *) fail "Depends lacks a versioned $library: $depends" ;;
    esac
done
echo "$depends" | grep -q -- '-dev' && fail "Depends names a development package: $depends"
contents=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot list the package"
for file in usr/bin/velant usr/bin/velant-render usr/share/applications/velant.desktop \
    usr/share/mime/packages/velant.xml \
    usr/share/man/man1/velant-render.1; do
    echo "$contents" | grep -q " \./$file\$" || fail "the package holds no /$file"
done

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the package needs root; built and read $(basename "$deb")"
    exit 0
fi
if dpkg-query -W -f='${Status}' velant 2>/dev/null | grep -q 'installed'; then
    echo "SKIP: a velant package is installed on this machine already, left as it is;" \
        "built and read $(basename "$deb")"
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
installed=yes
apt-get install -y -q -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install failed"; }
files=$(dpkg-query -L velant) || fail "dpkg knows no files of velant"

[ "$(/usr/bin/velant-render --version)" = "velant-render $version" ] ||
    fail "the installed velant-render --version says '$(/usr/bin/velant-render --version)'"
# A machine whose dpkg is told to leave out man pages (as slim container images are) keeps none.
if [ -f /usr/share/man/man1/velant-render.1 ]; then
    man -w velant-render >/dev/null 2>&1 || fail "man does not find velant-render"
elif grep -qs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "dpkg on this machine leaves man pages out: 'man velant-render' not tried"
else
    fail "the man page of velant-render was not installed"
fi
# One picture halfway between two 8 x 6 pictures, over a mesh of the four corners alone.
convert -size 8x6 xc:red "$work/a.bmp" && convert -size 8x6 xc:blue "$work/b.bmp" ||
    fail "cannot make the pictures"
printf '8 6 0 0 blue\n0 0 7 0 0 5 7 5 \n0 0 7 0 0 5 7 5 ' >"$work/pair.msh"
(cd "$work" && /usr/bin/velant-render --alfa 0.5 --output frame.bmp a.bmp b.bmp pair.msh) ||
    fail "the installed velant-render did not render"
colour=$(convert "$work/frame.bmp" -format '%[pixel:p{3,2}]' info:)
[ "$(identify -format '%wx%h' "$work/frame.bmp")" = 8x6 ] || fail "the picture is not 8 x 6"
echo "$colour" | grep -Eqx 'srgb\(12[78],0,12[78]\)' ||
    fail "the picture halfway from red to blue is $colour"

apt-get purge -y -q -o DPkg::Lock::Timeout=300 velant >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get purge failed"; }
installed=
dpkg-query -W -f='${Status}' velant 2>/dev/null | grep -q 'installed' && fail "velant is still installed"
left=
while read -r file; do
    [ -f "$file" ] || [ -L "$file" ] && left="$left $file"
done <<<"$files"
[ -z "$left" ] || fail "files left after removal:$left"
echo "PASS: $(basename "$deb") built, installed, rendered a picture and removed; Depends: $depends"
