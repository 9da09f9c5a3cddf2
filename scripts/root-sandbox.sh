# Sourced by the scripts. The web engine's sandbox cannot start for root, so
# as root (CI, containers) the scripts switch it off for their own runs. The
# application itself never does this.
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  echo "note: running as root, so the web engine's sandbox is off for this run (QTWEBENGINE_DISABLE_SANDBOX=1)" >&2
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
