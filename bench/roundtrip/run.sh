#!/bin/sh
# Runs roundtrip_bench on its own display with a throw-away home, so that no
# saved window state or engine profile of a real session is read or written.
#
#   bench/roundtrip/run.sh [--calls N] [--warmup N] [--blocks N]
#
# The binary comes from VELUNOR_BIN_DIR (default build/bin).
set -eu

repo_root=$(cd "$(dirname "$0")/../.." && pwd)
bin_dir=${VELUNOR_BIN_DIR:-$repo_root/build/bin}
program=$bin_dir/roundtrip_bench
if [ ! -x "$program" ]; then
  echo "run.sh: $program is missing; build the roundtrip_bench target first" >&2
  exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velunor-roundtrip.XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display number itself and writes it to the given fd.
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$scratch/display" \
    >/dev/null 2>&1 &
  xvfb_pid=$!
  tries=0
  until [ -s "$scratch/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "run.sh: Xvfb did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  DISPLAY=:$(head -n 1 "$scratch/display")
  export DISPLAY
fi

mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_RUNTIME_DIR="$scratch/runtime"
# The engine refuses to start as root with its sandbox on; the pages measured
# here are our own.
if [ "$(id -u)" = 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

"$program" "$@"
