# Sourced by the scripts: the environment for running the application and
# its tests from here.

# The web engine's sandbox cannot start for root, so as root (CI, containers)
# the scripts switch it off for their own runs. The application itself never
# does this.
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  echo "note: running as root, so the web engine's sandbox is off for this run (QTWEBENGINE_DISABLE_SANDBOX=1)" >&2
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

# Outside a desktop session (ssh, CI) there is no per-user runtime folder;
# the application keeps its single-instance socket there.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi
