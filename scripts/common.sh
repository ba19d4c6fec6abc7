# Shared by run.sh and test.sh: the Debian packages the build needs, and the
# configure and build steps. Source it; it defines functions only.

VARDECK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs the packages of scripts/packages.txt that dpkg does not report as
# installed, with sudo when not root.
vardeck_install_packages() {
  local missing=() pkg
  while read -r pkg; do
    [ -n "$pkg" ] || continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done <"$VARDECK_ROOT/scripts/packages.txt"
  [ ${#missing[@]} -eq 0 ] && return 0

  echo "Installing missing Debian packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Not root and no sudo: install these packages first: ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  # A while for the lock: another install may be running on the machine.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 \
      "${missing[@]}" </dev/null
}

# Build jobs: one per core, at most 8, so the Qt compiles fit in memory.
vardeck_jobs() {
  local n
  n=$(nproc 2>/dev/null || echo 2)
  [ "$n" -gt 8 ] && n=8
  echo "$n"
}

# vardeck_configure BUILD_DIR [cmake options...]
vardeck_configure() {
  local dir=$1
  shift
  cmake -S "$VARDECK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

# Starts a private X server for windows that must not reach the user's
# desktop; sets VARDECK_XVFB_PID and exports DISPLAY. 96 dpi, so twips map to
# pixels as the forms are laid out (15 twips a pixel).
vardeck_start_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  VARDECK_XVFB_PID=$!
  local number=""
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not start" >&2
    kill "$VARDECK_XVFB_PID" 2>/dev/null
    return 1
  fi
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY
}

vardeck_stop_xvfb() {
  if [ -n "${VARDECK_XVFB_PID:-}" ]; then
    kill "$VARDECK_XVFB_PID" 2>/dev/null
    wait "$VARDECK_XVFB_PID" 2>/dev/null
    VARDECK_XVFB_PID=""
  fi
}
