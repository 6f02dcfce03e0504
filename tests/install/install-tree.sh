#!/usr/bin/env bash
# `cmake --install` into a staging folder, checked as a desktop would use it: exactly the
# listed files, entries the desktop's own validators accept, and programs that run from there.
# Usage: install-tree.sh BUILD_DIR SAMPLES_DIR
set -euo pipefail
build=$1
samples=$2
source "$(dirname "$0")/common.sh"

stage=$work/stage
usr=$stage/usr
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }

# Exactly the listed files: nothing a test or benchmark needs, nothing missing.
(cd "$usr" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$work/found"
diff -u "$work/expected" "$work/found" || fail "installed files differ from installed-files.txt"
[ ! -x "$usr/lib/tarvell/libFerrox.so" ] || fail "the report library is installed executable"

# The menu entry: valid, opening a file by the type the MIME package declares.
desktop=$usr/share/applications/tarvell.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Exec)" = "tarvell %f" ] || fail "Exec is '$(entry Exec)'"
mime_type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$usr/share/mime/packages/tarvell.xml")
[ "$(entry MimeType)" = "$mime_type;" ] || fail "MimeType '$(entry MimeType)' is not '$mime_type;'"
[ -f "$usr/share/icons/hicolor/scalable/apps/$(entry Icon).svg" ] || fail "no icon '$(entry Icon)'"

# The MIME package compiles, and *.pt names map to the type.
update-mime-database "$usr/share/mime" >"$work/mime.log" 2>&1 ||
  { cat "$work/mime.log"; fail "update-mime-database failed"; }
grep -qx "[0-9]*:$mime_type:\*\.pt" "$usr/share/mime/globs2" ||
  fail "*.pt does not map to $mime_type in globs2"

# The software-centre description validates and launches this desktop entry.
metainfo=$(ls "$usr"/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli rejects $metainfo"; }
grep -q '<launchable type="desktop-id">tarvell.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch tarvell.desktop"

# Icons: PNGs of their folder's size.
for size in 48 128 256; do
  file "$usr/share/icons/hicolor/${size}x$size/apps/tarvell.png" |
    grep -q "PNG image data, $size x $size," || fail "the ${size}px icon is not a $size x $size PNG"
done

# Manual pages: troff without warnings; tarvell-cli's has a section for every command.
for page in "$usr"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
cli=$usr/bin/tarvell-cli
commands=$("$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]*\) .*/\1/p')
[ -n "$commands" ] || fail "tarvell-cli --help lists no commands"
zcat "$usr/share/man/man1/tarvell-cli.1.gz" >"$work/tarvell-cli.1"
for command in $commands; do
  grep -qx "\.SS $command" "$work/tarvell-cli.1" ||
    fail "the manual page of tarvell-cli lacks $command"
done

# The installed tool loads the report library of the install tree, by its absolute path:
# without it, word fails naming that path.
sample=$samples/P4.pt
lib=$usr/lib/tarvell/libFerrox.so
mv "$lib" "$work/libFerrox.so"
if "$cli" word -o "$work/none.doc" "$sample" >"$work/word.log" 2>&1; then
  fail "word succeeded without the installed report library"
fi
grep -qF "$lib" "$work/word.log" ||
  fail "word without the library did not name $lib: $(cat "$work/word.log")"
mv "$work/libFerrox.so" "$lib"
"$cli" word -o "$work/report.doc" "$sample" >"$work/word.log" 2>&1 ||
  { cat "$work/word.log"; fail "the installed tarvell-cli word failed"; }
head -c 5 "$work/report.doc" | grep -q '{\\rtf' || fail "word wrote no RTF document"

# The menu entry's command line starts the installed program on a file, with settings and the
# single-instance lock of its own.
mkdir -m 700 "$work/run"
command_line=$(entry Exec)
command_line=${command_line/\%f/$sample}
# shellcheck disable=SC2086 # the entry's command line is split as the desktop splits it
PATH=$usr/bin:$PATH XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config \
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
  timeout 120 $command_line --screenshot "$work/window.png" >"$work/app.log" 2>&1 ||
  { cat "$work/app.log"; fail "the installed tarvell did not start from its desktop entry"; }
file "$work/window.png" | grep -q "PNG image data" || fail "the installed tarvell showed no window"
