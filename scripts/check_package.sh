#!/usr/bin/env bash
# Builds the Debian package of a build with CPack into a temporary folder and checks it:
# its dependencies name the libraries the programs link (Qt 6 for the workbench), and it
# holds the programs, the desktop entry, the icon, the MIME types and the manual under
# /usr. Exits non-zero on any fault.
# Usage: scripts/check_package.sh BUILD_DIR [--no-workbench]
set -euo pipefail
build="$(cd "$1" && pwd)"
workbench=yes
[ "${2:-}" = "--no-workbench" ] && workbench=no

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; echo "package check: cpack failed" >&2; exit 1; }
debs=("$out"/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] ||
  { echo "package check: cpack made no single .deb" >&2; exit 1; }
deb="${debs[0]}"

failures=0
fail() {
  echo "package check: $1" >&2
  failures=$((failures + 1))
}

depends="$(dpkg-deb --field "$deb" Depends)"
grep -q 'libc6' <<<"$depends" || fail "Depends names no C library: '$depends'"
if [ "$workbench" = yes ]; then
  for lib in libqt6widgets6 libqt6gui6 libqt6core6; do
    grep -q "$lib" <<<"$depends" || fail "Depends names no $lib: '$depends'"
  done
fi

contents="$(dpkg-deb --contents "$deb" | awk '{print $NF}')"
expected=(./usr/bin/vesk-run ./usr/share/applications/vesk.desktop
  ./usr/share/icons/hicolor/scalable/apps/vesk.svg ./usr/share/mime/packages/vesk.xml
  ./usr/share/doc/vesk/help.html)
[ "$workbench" = yes ] && expected+=(./usr/bin/vesk)
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "the package holds no $path"
done

[ "$failures" -eq 0 ] || exit 1
echo "package check: $(basename "$deb") holds everything, Depends: $depends"
