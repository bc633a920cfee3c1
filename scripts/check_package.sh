#!/usr/bin/env bash
# Builds the Debian package of a build with CPack into a temporary folder and checks it:
# its dependencies name the libraries the programs link (Qt 6 for the workbench); it
# holds the programs, the desktop entry, the icon, the MIME types and the manual under
# /usr, the copyright file (machine-readable), a changelog.Debian.gz whose latest entry is
# the package's version, and compressed man pages whose SEE ALSO names the installed
# manual; and lintian reports no error on it. Exits non-zero on any fault.
# Usage: scripts/check_package.sh BUILD_DIR [--no-workbench]
set -euo pipefail
command -v lintian >/dev/null 2>&1 ||
  { echo "package check: lintian is missing (scripts/run.sh installs it as root)" >&2; exit 1; }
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
  ./usr/share/doc/vesk/help.html ./usr/share/doc/vesk/copyright
  ./usr/share/doc/vesk/changelog.Debian.gz ./usr/share/man/man1/vesk-run.1.gz)
[ "$workbench" = yes ] && expected+=(./usr/bin/vesk ./usr/share/man/man1/vesk.1.gz)
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "the package holds no $path"
done
if grep -E '^\./usr/share/man/.*\.[0-9]$' <<<"$contents"; then
  fail "the man pages above are not compressed"
fi

# The files of the package as installed, to read them.
tree="$out/tree"
dpkg-deb --extract "$deb" "$tree"
doc="$tree/usr/share/doc/vesk"
if [ -f "$doc/copyright" ]; then
  head -n 1 "$doc/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"
  grep -q '^Copyright: 2027 The VESK developers$' "$doc/copyright" ||
    fail "copyright does not name The VESK developers"
fi
version="$(dpkg-deb --field "$deb" Version)"
if [ -f "$doc/changelog.Debian.gz" ]; then
  latest="$(zcat "$doc/changelog.Debian.gz" | head -n 1)"
  [[ "$latest" == "vesk ($version) "* ]] ||
    fail "changelog.Debian's latest entry '$latest' is not version $version (add an entry to packaging/changelog.Debian)"
fi
page="$tree/usr/share/man/man1/vesk-run.1.gz"
if [ -f "$page" ]; then
  zcat "$page" | sed -n '/^\.SH SEE ALSO/,$p' | grep -qF '/usr/share/doc/vesk/help.html' ||
    fail "vesk-run(1) has no SEE ALSO naming /usr/share/doc/vesk/help.html"
fi

# lintian: errors fail the check; warnings are shown (an override needs its reason in
# packaging/lintian-overrides).
lintian_status=0
lintian --fail-on error "$deb" >"$out/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$out/lintian.log" >&2 || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors on $(basename "$deb")"

[ "$failures" -eq 0 ] || exit 1
echo "package check: $(basename "$deb") holds everything, Depends: $depends"
