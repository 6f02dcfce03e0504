# Sourced by the install tests: a scratch folder removed on exit ($work), this folder ($here),
# the list of installed files sorted into $work/expected, and fail.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvell-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
LC_ALL=C sort "$here/installed-files.txt" >"$work/expected"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
