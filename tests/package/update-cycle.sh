#!/usr/bin/env bash
# The whole self-update cycle with real packages, on this machine, as root:
# builds the update cycle program (the application with the real installer
# and restart, but a local update host, a test certificate authority and the
# test key compiled in) as this version and as the next, packages both,
# installs the first with apt-get, serves the second signed from a local TLS
# host, starts the installed program on an Xvfb with openbox and clicks
# "Bijwerken" in its title bar. Passes when dpkg reports the new version and
# a new process runs the new package's binary and reports the new version.
# The package is removed afterwards, also when the cycle fails; a
# velunor-portal installed beforehand is removed first.
#
#   tests/package/update-cycle.sh
#
# The build folder is build-cycle (VELUNOR_CYCLE_BUILD), kept between runs;
# logs go to test-output/update-cycle/.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" -eq 0 ] || { echo "update-cycle: run as root (it installs packages)" >&2; exit 1; }

build=${VELUNOR_CYCLE_BUILD:-build-cycle}
old=$(sed -n 's/^project(velunor_portal VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
new=${old%.*}.$((${old##*.} + 1))
out=test-output/update-cycle
mkdir -p "$out"
rm -f "$out"/*

# One build folder for both versions: the version lives in one generated
# file, so the second build recompiles that file and links again.
build_as() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DVELUNOR_BUILD_BENCH=OFF \
    -DVELUNOR_TEST_UPDATES=OFF -DVELUNOR_UPDATE_CYCLE=ON -DVELUNOR_VERSION="$1" >/dev/null
  nice -n 19 ninja -C "$build" -j2 velunor-portal-update-cycle >"$out/build-$1.log" 2>&1 ||
    { tail -n 30 "$out/build-$1.log" >&2; exit 1; }
  scripts/package --build-dir "$build" --program velunor-portal-update-cycle --out "$build/dist" |
    grep '^package:'
}
build_as "$old"
build_as "$new"
old_deb=$build/dist/velunor-portal_${old}_amd64.deb
new_deb=$build/dist/velunor-portal_${new}_amd64.deb
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

installed() { dpkg-query -W -f='${db:Status-Status} ${Version}' velunor-portal 2>/dev/null || true; }
present() { case $(installed) in '' | not-installed* | config-files*) return 1 ;; esac; }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 "$@"; }

pids=()
display=
home=
# The program's processes on our display, the one started again included.
our_programs() {
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    case $(readlink "/proc/$pid/exe" 2>/dev/null) in /usr/bin/velunor-portal*) ;; *) continue ;; esac
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=:$display" && echo "$pid"
  done
  return 0
}
cleanup() {
  local pid
  if [ -n "$display" ]; then
    for pid in $(our_programs); do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
    # Gone before their display is.
    for _ in $(seq 50); do [ -z "$(our_programs)" ] && break; sleep 0.1; done
  fi
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  if present; then
    echo "update-cycle: apt-get remove -y velunor-portal"
    apt remove -y -qq velunor-portal >"$out/remove.log" 2>&1 || tail -n 10 "$out/remove.log" >&2
  fi
  [ -z "$home" ] || rm -rf "$home"
}
trap cleanup EXIT

if present; then
  echo "update-cycle: removing the installed velunor-portal ($(installed)) first"
  apt remove -y -qq velunor-portal >"$out/remove.log" 2>&1
fi
echo "update-cycle: apt-get install -y ./$old_deb"
apt install -y "./$old_deb" >"$out/install.log" 2>&1 || { tail -n 30 "$out/install.log" >&2; exit 1; }
[ "$(installed)" = "installed $old" ] || { echo "update-cycle: dpkg reports '$(installed)'" >&2; exit 1; }
echo "installed: velunor-portal $old"

setsid node tests/package/cycle-host.mjs "$(cache VELUNOR_CYCLE_UPDATE_CA)" "$(cache VELUNOR_CYCLE_UPDATE_PORT)" \
  "$new_deb" "$new" >"$out/host.log" 2>&1 &
pids+=("$!")
setsid node tools/demo-portal/server.mjs --port 0 >"$out/portal.log" 2>&1 &
pids+=("$!")
for _ in $(seq 200); do grep -qs '^update host:' "$out/host.log" && grep -qs '^demo portal:' "$out/portal.log" && break; sleep 0.05; done
grep '^update host:' "$out/host.log" || { cat "$out/host.log" >&2; exit 1; }
portal_url=$(sed -n 's/^demo portal: //p' "$out/portal.log")
[ -n "$portal_url" ] || { echo "update-cycle: the demo portal did not start" >&2; exit 1; }

display=99
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
setsid Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp -noreset >"$out/xvfb.log" 2>&1 &
pids+=("$!")
export DISPLAY=:$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
setsid openbox --sm-disable >"$out/openbox.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done

home=$(mktemp -d /tmp/velunor-cycle-home.XXXXXX)
debug_port=$(node -e "const s=require('net').createServer().listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})")
echo "starting /usr/bin/velunor-portal on :$display (portal $portal_url)"
# What the program hands on to the installer and to itself started again is
# this environment; root runs the engine without its sandbox.
setsid env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" \
  XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" DISPLAY=":$display" \
  QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu QTWEBENGINE_DISABLE_SANDBOX=1 \
  QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$debug_port" VELUNOR_PORTAL_URL="$portal_url" \
  /usr/bin/velunor-portal </dev/null >"$out/app.log" 2>&1 &
old_pid=$!
pids+=("$old_pid")

fail() {
  echo "update-cycle: $*" >&2
  echo "--- program output (the installer's included)" >&2
  cat "$out/app.log" >&2
  exit 1
}
node tests/package/cycle-click.mjs click "$debug_port" "$old_pid" \
  "Versie $new installeren; Velunor start opnieuw" || fail "no update to click"

for _ in $(seq 600); do [ "$(installed)" = "installed $new" ] && break; sleep 0.5; done
[ "$(installed)" = "installed $new" ] || fail "dpkg reports '$(installed)' after the click"
echo "dpkg-query: velunor-portal $(dpkg-query -W -f='${Version}' velunor-portal)"
for _ in $(seq 200); do kill -0 "$old_pid" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$old_pid" 2>/dev/null || fail "the old program ($old_pid) still runs"

new_pid=
for _ in $(seq 300); do
  for pid in $(our_programs); do
    [ "$(readlink "/proc/$pid/exe")" = /usr/bin/velunor-portal ] && new_pid=$pid
  done
  [ -n "$new_pid" ] && break
  sleep 0.1
done
[ -n "$new_pid" ] || fail "no program was started again"
# The running binary is the one the new package holds, byte for byte.
running=$(sha256sum <"/proc/$new_pid/exe" | cut -d' ' -f1)
packaged=$(dpkg-deb --fsys-tarfile "$new_deb" | tar -xO ./usr/bin/velunor-portal | sha256sum | cut -d' ' -f1)
[ "$running" = "$packaged" ] || fail "process $new_pid runs $running, the $new package holds $packaged"
echo "started again: pid $new_pid, /proc/$new_pid/exe -> $(readlink "/proc/$new_pid/exe"), sha256 $running (the $new package's)"
reported=$(node tests/package/cycle-click.mjs version "$debug_port") || fail "the new program shows no portal"
[ "$reported" = "$new" ] || fail "the new program reports version '$reported'"
echo "the running program reports version $reported"
echo "--- the installer, from the program's output"
grep -E '^(Setting up|Unpacking|Preparing to unpack|N: |E: )' "$out/app.log" || true
echo "update-cycle: passed ($old -> $new through \"Bijwerken\")"
