#!/usr/bin/env bash
# `make run` as a newcomer meets it: in a fresh clone, without a display. It must build only the
# program, the command-line tool and the report library, work on a copy of the samples that the
# user may change, leave the tracked samples/ alone and print a short table.
set -euo pipefail
source_dir=$1
clone=$(mktemp -d "${TMPDIR:-/tmp}/tarvell-make-run-XXXXXX")
trap 'rm -rf "$clone"' EXIT
git clone --quiet "$source_dir" "$clone/src"
cd "$clone/src"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The compile cache, when there is one, only saves time; the build is the same.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
unset DISPLAY WAYLAND_DISPLAY
# Run as a user types it, not as a sub-make of `make test` (which would add directory lines).
unset MAKEFLAGS MAKELEVEL MFLAGS
make run >"$clone/first.log" 2>&1 || { cat "$clone/first.log"; fail "make run failed"; }

# Only what running needs was built.
[ -x build/release/src/app/tarvell ] || fail "the program was not built"
[ -x build/release/src/cli/tarvell-cli ] || fail "tarvell-cli was not built"
[ -f build/release/src/lib/tarvell/libFerrox.so ] || fail "the report library was not built"
built_extra=$(find build/release/bench build/release/tools -type f -executable 2>/dev/null || true)
[ -z "$built_extra" ] || fail "built more than running needs: $built_extra"

# The tracked samples are untouched; the program got the copy.
[ -z "$(git status --porcelain)" ] || fail "the clone changed: $(git status --porcelain)"
for f in samples/*.pt; do
  cmp -s "$f" "build/samples/$(basename "$f")" || fail "build/samples lacks $(basename "$f")"
done

# After the build: the line on how to see the window, then the table, one line per sample.
samples=$(ls samples/*.pt | wc -l)
shown=$(sed -n '/^No display: run `xvfb-run make run` (or set DISPLAY)/,$p' "$clone/first.log")
[ -n "$shown" ] || { cat "$clone/first.log"; fail "no line on how to see the window"; }
[ "$(printf '%s\n' "$shown" | wc -l)" -eq $((samples + 2)) ] ||
  fail "expected the line, a header and $samples rows, got:"$'\n'"$shown"
printf '%s\n' "$shown" | grep -Eq '^P4\.pt +10 µs +1024 +yes +3\.009 +1\.198 +1\.811$' ||
  fail "P4.pt's row is not as expected:"$'\n'"$shown"

# A second run keeps what the user did to the copy, and copies nothing again.
rm build/samples/P5.pt
printf 'x' >>build/samples/P6.pt
make run >"$clone/second.log" 2>&1 || { cat "$clone/second.log"; fail "second make run failed"; }
[ ! -e build/samples/P5.pt ] || fail "a deleted working file came back"
cmp -s samples/P6.pt build/samples/P6.pt && fail "a changed working file was replaced"
grep -q '^Copied the samples' "$clone/second.log" && fail "the samples were copied again"
[ -z "$(git status --porcelain)" ] || fail "the clone changed: $(git status --porcelain)"
echo "make run: $(printf '%s\n' "$shown" | wc -l) lines after the build, samples/ untouched"
