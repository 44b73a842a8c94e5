# Shared set-up for run.sh and test.sh: installs what the build needs and
# builds VORK. Sourced, not run; it expects `set -euo pipefail` from the caller.

VORK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VORK_BUILD="$VORK_ROOT/build"
# Debian packages: compiler and make, CMake, ncurses, GoogleTest, BuDDy
# (the decision diagrams of the symbolic Supcon) and Graphviz for the
# transition diagrams. The benchmarks are plain timing programs and need
# nothing more.
VORK_PACKAGES=(g++ make cmake libncurses-dev libgtest-dev libbdd-dev graphviz)

vork_say() { printf 'vork setup: %s\n' "$*" >&2; }

vork_missing_packages() {
  local package
  for package in "${VORK_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$package"
    fi
  done
}

vork_install_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    vork_say "this is not a Debian-like system (no dpkg/apt-get)."
    vork_say "please install by hand: ${VORK_PACKAGES[*]}"
    vork_say "trying to build with what is there."
    return 0
  fi
  local missing
  missing="$(vork_missing_packages | tr '\n' ' ')"
  if [ -z "${missing// /}" ]; then
    return 0
  fi
  local -a as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      as_root=(sudo)
    else
      vork_say "missing packages: $missing"
      vork_say "cannot install them: not root and no sudo. Install them as root and run again."
      exit 1
    fi
  fi
  vork_say "installing: $missing"
  # shellcheck disable=SC2086  # the package names are separate words
  if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q ||
     ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
         apt-get install -y -q --no-install-recommends $missing; then
    vork_say "could not install: $missing"
    vork_say "install them by hand (apt-get install $missing) and run again."
    exit 1
  fi
}

# vork_build BUILD_DIR BUILD_TYPE [cmake options...]
# VORK_TARGET, when set, builds that target alone (run.sh needs only vork).
vork_build() {
  local dir="$1" type="$2"
  shift 2
  local jobs
  jobs="$(nproc 2>/dev/null || echo 2)"
  cmake -S "$VORK_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@"
  if [ -n "${VORK_TARGET:-}" ]; then
    cmake --build "$dir" -j "$jobs" --target "$VORK_TARGET"
  else
    cmake --build "$dir" -j "$jobs"
  fi
}

# vork_user_dir: the default user directory USER in the current directory,
# with the sample templates copied in; a file already there is never replaced.
vork_user_dir() {
  mkdir -p USER
  local sample target
  shopt -s nullglob
  for sample in "$VORK_ROOT"/examples/*.ATS "$VORK_ROOT"/examples/*.AAS; do
    target="USER/$(basename "$sample")"
    [ -e "$target" ] || cp "$sample" "$target"
  done
  shopt -u nullglob
}
