# Sourced by the other scripts: installs what a fresh Debian machine lacks for building
# and testing VESK, and gives the shared build settings.

VESK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VESK_JOBS="$(nproc)"

# Debian packages, each with a file whose presence shows it is installed.
vesk_required_packages() {
  local missing=()
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
  command -v g++ >/dev/null 2>&1 || missing+=(g++)
  command -v python3 >/dev/null 2>&1 || missing+=(python3)
  # The differential tester's oracle.
  command -v swipl >/dev/null 2>&1 || missing+=(swi-prolog-nox)
  [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  compgen -G '/usr/include/*/qt6/QtWidgets/QApplication' >/dev/null || missing+=(qt6-base-dev)
  # vesk-run -i: line editing (libedit), and the terminal its test drives (tmux).
  [ -f /usr/include/histedit.h ] || missing+=(libedit-dev)
  command -v tmux >/dev/null 2>&1 || missing+=(tmux)
  # The language server's JSON, and the editor its test drives as a real client.
  [ -f /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json3-dev)
  command -v nvim >/dev/null 2>&1 || missing+=(neovim)
  # The install and package checks: the desktop entry, the MIME types, the dependencies,
  # the Debian policy (lintian).
  command -v desktop-file-validate >/dev/null 2>&1 || missing+=(desktop-file-utils)
  command -v update-mime-database >/dev/null 2>&1 || missing+=(shared-mime-info)
  command -v xmllint >/dev/null 2>&1 || missing+=(libxml2-utils)
  command -v dpkg-shlibdeps >/dev/null 2>&1 || missing+=(dpkg-dev)
  command -v lintian >/dev/null 2>&1 || missing+=(lintian)
  echo "${missing[@]}"
}

vesk_install_missing() {
  local missing
  missing="$(vesk_required_packages)"
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "note: not root, so not installing: $missing (install them, or run as root)" >&2
    return 0
  fi
  echo "installing: $missing"
  apt-get update
  # shellcheck disable=SC2086  # one word per package
  DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
}

# vesk_build DIR [CMAKE OPTIONS...]: configures (RelWithDebInfo) and builds DIR.
vesk_build() {
  local dir="$1"
  shift
  cmake -S "$VESK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j "$VESK_JOBS"
}
