#!/usr/bin/env bash
# Installs a build into a staging folder (DESTDIR, prefix /usr) and checks what lands
# there: both programs (the workbench when it was built), the desktop entry as
# desktop-file-validate sees it, the icon it names, the MIME types it claims as the shared
# MIME database builds them, the manual and its man pages. Exits non-zero on any fault.
# Usage: scripts/check_install.sh BUILD_DIR [--no-workbench]
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
workbench=yes
[ "${2:-}" = "--no-workbench" ] && workbench=no

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
root="$stage/usr"

failures=0
fail() {
  echo "install check: $1" >&2
  failures=$((failures + 1))
}
need_file() { [ -f "$root/$1" ] || fail "$1 is not installed"; }

# ---- the programs ----
need_file bin/vesk-run
"$root/bin/vesk-run" --version >/dev/null || fail "the installed vesk-run does not run"
if [ "$workbench" = yes ]; then
  need_file bin/vesk
else
  [ ! -e "$root/bin/vesk" ] || fail "bin/vesk is installed, but the workbench was not built"
fi

# ---- the desktop entry and its icon ----
desktop="$root/share/applications/vesk.desktop"
need_file share/applications/vesk.desktop
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "vesk.desktop does not validate"
  exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
  [ "$exec_line" = "vesk %f" ] || fail "vesk.desktop runs '$exec_line', not 'vesk %f'"
  icon="$(sed -n 's/^Icon=//p' "$desktop")"
  need_file "share/icons/hicolor/scalable/apps/$icon.svg"
  [ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] &&
    { xmllint --noout "$root/share/icons/hicolor/scalable/apps/$icon.svg" ||
      fail "the icon $icon.svg is not well-formed"; }
  claimed="$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)"
  [ "$claimed" = "$(printf 'text/x-vesk-goal\ntext/x-vesk-program')" ] ||
    fail "vesk.desktop claims the types '$claimed'"
fi

# ---- the file types: parsed and built into a database of their own ----
need_file share/mime/packages/vesk.xml
if [ -f "$root/share/mime/packages/vesk.xml" ]; then
  xmllint --noout "$root/share/mime/packages/vesk.xml" || fail "vesk.xml is not well-formed"
  XDG_DATA_DIRS="$root/share" update-mime-database "$root/share/mime" || fail "update-mime-database rejects vesk.xml"
  for entry in text/x-vesk-program:*.vkp text/x-vesk-goal:*.vkg; do
    grep -qxF "50:$entry" "$root/share/mime/globs2" 2>/dev/null ||
      fail "the MIME database does not map ${entry#*:} to ${entry%%:*}"
  done
fi

# ---- the manual, the man pages, the examples, the grammar ----
need_file share/doc/vesk/help.html
shopt -s nullglob
for page in "$source_dir"/doc/*.1 "$build"/doc/*.1; do
  need_file "share/man/man1/$(basename "$page")"
done
for example in "$source_dir"/examples/*.{vkp,vkg,inc}; do
  need_file "share/doc/vesk/examples/$(basename "$example")"
done
need_file share/vesk/vesk.tmLanguage.json

[ "$failures" -eq 0 ] || exit 1
echo "install check: all files in place"
