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
sample=$samples/P4.pt
commands=$("$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]*\) .*/\1/p')
[ -n "$commands" ] || fail "tarvell-cli --help lists no commands"
zcat "$usr/share/man/man1/tarvell-cli.1.gz" >"$work/tarvell-cli.1"
for command in $commands; do
  grep -qx "\.SS $command" "$work/tarvell-cli.1" ||
    fail "the manual page of tarvell-cli lacks $command"
done

# --version and -V print the project's version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for option in --version -V; do
  said=$("$cli" "$option" 2>&1) || fail "tarvell-cli $option failed: $said"
  [ "$said" = "tarvell-cli $version" ] || fail "tarvell-cli $option says '$said'"
done

# The tool's own messages are Chinese: with the file names, the option names, the words the
# user typed (quoted), the tool's and the commands' names and Excel and Word taken out, no
# English word is left.
english() {
  sed -e "s|$work[^ （]*||g; s|$samples[^ （]*||g; s/'[^']*'//g" \
    -e 's/tarvell-cli\( [a-z]*\)\?//g; s/Excel\|Word//g; s/--\?[a-z][a-z-]*//g' \
    -e 's/[A-Z]*\.[a-z]*//g' "$1" | grep -E '[A-Za-z]{3,}' || true
}
while IFS= read -r line; do
  # shellcheck disable=SC2086 # each line is a command's arguments
  "$cli" $line >"$work/said" 2>&1 || true
  [ -s "$work/said" ] || fail "tarvell-cli $line said nothing"
  left=$(english "$work/said")
  [ -z "$left" ] || fail "tarvell-cli $line speaks English: $left"
done <<LINES
frobnicate
info
info --xml $sample
info $work/missing.pt
wave --channel 3 $sample
meta --title
excel $sample
excel -o $work/a.csv $sample
excel -o $work/a.xls $sample
plot --zoom-step 9 -o $work/a.png $sample
picture -o $work/a.bmp $sample
pictures -o $work/missing $sample
report -o $work/a.pdf $sample
word -o $work/a.doc $sample
LINES

# Without a runtime folder, as where nobody is logged in, the commands drawing with Qt add
# nothing on stderr.
for command in "report -o $work/b.pdf" "word -o $work/b.doc"; do
  # shellcheck disable=SC2086 # the command's words
  env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen "$cli" $command "$sample" \
    2>"$work/stderr" >/dev/null || fail "tarvell-cli $command failed: $(cat "$work/stderr")"
  [ ! -s "$work/stderr" ] || fail "tarvell-cli $command without XDG_RUNTIME_DIR: $(cat "$work/stderr")"
done

# The bash completion offers the commands --help lists and, for each, the options its --help
# names (and --output beside -o, and --help); a file operand completes to .pt files.
completion=$usr/share/bash-completion/completions/tarvell-cli
complete_words() {
  # shellcheck disable=SC2016 # expanded by the inner bash
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tarvell_cli
    printf "%s\n" "${COMPREPLY[@]}"' sh "$completion" "$@" | LC_ALL=C sort
}
# shellcheck disable=SC2086 # one command a word
expected=$(printf '%s\n' $commands --help --version | LC_ALL=C sort)
offered=$(complete_words tarvell-cli '')
[ "$offered" = "$expected" ] || fail "the completion's commands are not those of --help: $offered"
for command in $commands; do
  listed=$("$cli" "$command" --help | grep -o -- '\(^\| \|\[\)--\?[a-z][a-z-]*' |
    sed 's/^[[ ]*//' | grep -vx -- '--output' | LC_ALL=C sort -u)
  offered=$(complete_words tarvell-cli "$command" - | grep -vx -- '--output\|--help')
  [ "$offered" = "$listed" ] ||
    fail "completion of $command offers '$(echo $offered)', its --help lists '$(echo $listed)'"
done
mkdir "$work/complete"
touch "$work/complete/a.pt" "$work/complete/a.txt"
offered=$(complete_words tarvell-cli info "$work/complete/a")
[ "$offered" = "$work/complete/a.pt" ] || fail "a file operand completes to '$offered'"

# The installed tool loads the report library of the install tree, by its absolute path:
# without it, word fails naming that path.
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
