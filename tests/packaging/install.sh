#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there: the two programs, the
# help document, the menu entry and its icons, the AppStream metadata and the man pages, each
# the one its validator accepts, and nothing else.
# Usage: install.sh BUILD_DIR SOURCE_DIR VERSION
set -u
build=$1
source=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install failed"; }

icons=
for size in 16 22 24 32 48 64 128 256; do
    icons="$icons share/icons/hicolor/${size}x$size/apps/velant.png"
done
expected=$(printf '%s\n' bin/velant bin/velant-render share/velant/help.htm \
    share/applications/velant.desktop share/icons/hicolor/scalable/apps/velant.svg $icons \
    share/metainfo/org.velant.velant.metainfo.xml share/mime/packages/velant.xml \
    share/man/man1/velant.1 \
    share/man/man1/velant-render.1 | sort)
found=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$found" = "$expected" ] ||
    fail "installed files differ from the expected ones:$(diff <(echo "$expected") <(echo "$found"))"

for program in velant velant-render; do
    [ -x "$prefix/bin/$program" ] || fail "$program is not executable"
    # No display: the version is answered before the toolkit looks for one.
    out=$(env -u DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --version) ||
        fail "$program --version failed"
    [ "$out" = "$program $version" ] || fail "$program --version says '$out', not '$program $version'"
done
cmp -s "$prefix/share/velant/help.htm" "$source/data/help.htm" || fail "help.htm differs from data/"

for size in 16 22 24 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x$size/apps/velant.png
    got=$(identify -format '%m %wx%h' "$png") || fail "$png is no picture"
    [ "$got" = "PNG ${size}x$size" ] || fail "$png is $got"
done

desktop=$prefix/share/applications/velant.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate refused the entry"
grep -qx 'Exec=velant --from-menu %f' "$desktop" ||
    fail "the entry does not start 'velant --from-menu %f'"
grep -qx 'MimeType=application/x-velant-project;' "$desktop" || fail "the entry opens no projects"
# The file type is read as the desktop reads it: *.velant is a Velant project.
mime=$work/mime
mkdir -p "$mime/packages"
cp "$prefix/share/mime/packages/velant.xml" "$mime/packages/"
update-mime-database "$mime" || fail "update-mime-database refused the file type"
grep -q 'application/x-velant-project' "$mime/globs2" && grep -q '\*\.velant' "$mime/globs2" ||
    fail "*.velant is not a Velant project"
grep -qx 'Icon=velant' "$desktop" || fail "the entry's icon is not 'velant'"
grep -q '^Categories=.*Graphics;' "$desktop" || fail "the entry is not in Graphics"

metainfo=$prefix/share/metainfo/org.velant.velant.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused the metadata"
grep -q '<launchable type="desktop-id">velant.desktop</launchable>' "$metainfo" ||
    fail "the metadata does not launch velant.desktop"
# With a web folder for the screenshots, they are listed with their captions, still valid.
cmake -DTEMPLATE="$source/packaging/velant.metainfo.xml.in" -DOUTPUT="$work/shots.xml" \
    -DSCREENSHOTS_URL=https://example.org/velant/ -P "$source/packaging/metainfo.cmake" ||
    fail "the metadata with screenshots was not written"
appstreamcli validate --no-net "$work/shots.xml" || fail "appstreamcli refused the screenshots"
[ "$(grep -c '<caption>' "$work/shots.xml")" -eq 3 ] || fail "not three captioned screenshots"
grep -q '<image>https://example.org/velant/mesh.png</image>' "$work/shots.xml" ||
    fail "the first screenshot is not at the given folder"

# Each man page renders without a complaint and describes every option its program's --help
# lists in its OPTIONS section.
for program in velant velant-render; do
    page=$prefix/share/man/man1/$program.1
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$work/warnings") ||
        fail "man -l $program.1 failed"
    [ -s "$work/warnings" ] && { cat "$work/warnings"; fail "$program.1 has warnings"; }
    echo "$text" | grep -q "^NAME" || fail "$program.1 renders no NAME section"
    options=$(env -u DISPLAY "$prefix/bin/$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
    [ -n "$options" ] || fail "$program --help lists no options"
    # man prints hyphens as U+2010 where it may break a line; compare in plain hyphens.
    described=$(echo "$text" | sed 's/\xe2\x80\x90/-/g' | awk '/^[A-Z]/ { on = $0 == "OPTIONS" } on')
    for option in $options; do
        echo "$described" | grep -q -- "$option" || fail "$program.1 does not describe $option"
    done
done
echo "PASS: installed $(echo "$found" | wc -l) files; entry, metadata and man pages valid"
