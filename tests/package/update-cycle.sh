#!/usr/bin/env bash
# The whole self-update cycle with real packages, on this machine, as root,
# for a user who is not an administrator. Builds the update cycle program
# (the application with the real installer helper, pkexec and restart, but a
# local update host, a test certificate authority and the test key compiled
# in) and its installer helper (the real package manager, the test key) as
# this version and as the next, packages both, installs the first with
# apt-get and shows its polkit action with pkaction, serves the second signed
# from a local TLS host, and starts the installed program as a fresh user
# outside every administrators' group, on an Xvfb with openbox. polkitd runs
# on the system bus (both are started here when none runs).
#
# First without a grant: this machine has no login sessions (no logind), so
# the action's "yes" for an active session cannot apply and pkexec refuses;
# the program starts again and offers the update again, still downloaded only
# once. Then a test-only polkit rules file grants the test user the action
# (what an active local session gets from the action's defaults), the click
# installs, and the cycle passes when dpkg reports the new version and a new
# process of the test user runs the new package's binary and reports the new
# version. The package, the user, the rules file and what was started here
# are removed afterwards, also when the cycle fails; a velunor-portal
# installed beforehand is removed first.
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
action=nl.velunor.portal.install-update
user=velunor-cycle
rules=/etc/polkit-1/rules.d/00-velunor-update-cycle-test.rules

apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 "$@"; }
# polkitd, pkaction and the system bus; pkexec comes as the package's dependency.
for p in polkitd dbus-daemon dbus-bin; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    apt install -y -qq --no-install-recommends "$p" >"$out/tools.log" 2>&1
done

# One build folder for both versions: the version lives in one generated
# file, so the second build recompiles that file and links again.
build_as() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DVELUNOR_BUILD_BENCH=OFF \
    -DVELUNOR_TEST_UPDATES=OFF -DVELUNOR_UPDATE_CYCLE=ON -DVELUNOR_VERSION="$1" >/dev/null
  nice -n 19 ninja -C "$build" -j2 velunor-portal-update-cycle velunor-install-update-cycle \
    >"$out/build-$1.log" 2>&1 || { tail -n 30 "$out/build-$1.log" >&2; exit 1; }
  scripts/package --build-dir "$build" --program velunor-portal-update-cycle \
    --install-helper velunor-install-update-cycle --out "$build/dist" | grep '^package:'
}
build_as "$old"
build_as "$new"
old_deb=$build/dist/velunor-portal_${old}_amd64.deb
new_deb=$build/dist/velunor-portal_${new}_amd64.deb
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

installed() { dpkg-query -W -f='${db:Status-Status} ${Version}' velunor-portal 2>/dev/null || true; }
present() { case $(installed) in '' | not-installed* | config-files*) return 1 ;; esac; }

pids=()
display=
home=
# The program's processes on our display, the ones started again included.
our_programs() {
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    case $(readlink "/proc/$pid/exe" 2>/dev/null) in /usr/bin/velunor-portal*) ;; *) continue ;; esac
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=:$display" && echo "$pid"
  done
  return 0
}
# The test user's processes (a detached installer still waiting, say), by id.
end_user_processes() {
  local pid
  for pid in $(ps -o pid= -u "$user" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
}
cleanup() {
  local pid
  if [ -n "$display" ]; then
    for pid in $(our_programs); do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
    # Gone before their display is.
    for _ in $(seq 50); do [ -z "$(our_programs)" ] && break; sleep 0.1; done
  fi
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  rm -f "$rules"
  if present; then
    echo "update-cycle: apt-get remove -y velunor-portal"
    apt remove -y -qq velunor-portal >"$out/remove.log" 2>&1 || tail -n 10 "$out/remove.log" >&2
  fi
  if id "$user" >/dev/null 2>&1; then
    end_user_processes
    userdel "$user" 2>/dev/null || true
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
helper=/usr/libexec/velunor-portal/install-update
[ "$(stat -c '%U:%G %a' "$helper")" = "root:root 755" ] ||
  { echo "update-cycle: $helper is $(stat -c '%U:%G %a' "$helper")" >&2; exit 1; }

# The system bus and polkitd, unless this machine runs them already.
if ! dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1; then
  mkdir -p /run/dbus
  rm -f /run/dbus/pid /run/dbus/system_bus_socket
  setsid dbus-daemon --system --nofork --nopidfile >"$out/dbus.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 100); do
    dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1 && break
    sleep 0.05
  done
  echo "started a system bus"
fi
if ! pgrep -x polkitd >/dev/null; then
  setsid /usr/lib/polkit-1/polkitd --no-debug >"$out/polkitd.log" 2>&1 &
  pids+=("$!")
  echo "started polkitd"
fi
for _ in $(seq 100); do pkaction --action-id "$action" >/dev/null 2>&1 && break; sleep 0.1; done
pkaction --verbose --action-id "$action" | tee "$out/pkaction.txt"
for expected in "implicit any: *auth_admin" "implicit inactive: *auth_admin" "implicit active: *yes" \
                "annotation: *org.freedesktop.policykit.exec.path -> $helper"; do
  grep -qE "^ *$expected\$" "$out/pkaction.txt" || { echo "update-cycle: pkaction shows no '$expected'" >&2; exit 1; }
done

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

# A user of no administrators' group (sudo, adm, root, wheel).
home=$(mktemp -d /tmp/velunor-cycle-home.XXXXXX)
if id "$user" >/dev/null 2>&1; then end_user_processes; userdel "$user"; fi
useradd --home-dir "$home" --no-create-home --shell /bin/sh --user-group "$user"
chown "$user:$user" "$home"
chmod 0700 "$home"
if id -nG "$user" | grep -qwE 'sudo|adm|root|wheel'; then echo "update-cycle: $user is an administrator" >&2; exit 1; fi
echo "test user: $(id "$user")"
xhost "+si:localuser:$user" >/dev/null
kept=$home/.cache/com.velunor.portal/updates/velunor-portal-update.deb

debug_port=$(node -e "const s=require('net').createServer().listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})")
echo "starting /usr/bin/velunor-portal as $user on :$display (portal $portal_url)"
# What the program hands on to the installer and to itself started again is
# this environment.
setsid setpriv --reuid="$user" --regid="$user" --init-groups \
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" USER="$user" LOGNAME="$user" \
  XDG_RUNTIME_DIR="$home" DISPLAY=":$display" QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
  QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$debug_port" VELUNOR_PORTAL_URL="$portal_url" \
  /usr/bin/velunor-portal </dev/null >"$out/app.log" 2>&1 &
first_pid=$!
pids+=("$first_pid")

fail() {
  echo "update-cycle: $*" >&2
  echo "--- program output (pkexec's and the installer helper's included)" >&2
  cat "$out/app.log" >&2
  exit 1
}
# A program of ours other than those given, started again by the last one.
started_again() {
  local pid candidate
  for _ in $(seq 300); do
    for pid in $(our_programs); do
      [[ " $* " == *" $pid "* ]] && continue
      [ "$(readlink "/proc/$pid/exe")" = /usr/bin/velunor-portal ] && candidate=$pid
    done
    [ -n "${candidate:-}" ] && { echo "$candidate"; return 0; }
    sleep 0.1
  done
  return 1
}
gone() { for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }
hint="Versie $new installeren; Velunor start opnieuw"

echo "--- without a grant"
node tests/package/cycle-click.mjs click "$debug_port" "$first_pid" "$hint" || fail "no update to click"
gone "$first_pid" || fail "the program ($first_pid) still runs after the click"
second_pid=$(started_again "$first_pid") || fail "no program was started again after a refused authorisation"
grep -E '^(Error |Not authorized|install-update: )' "$out/app.log" || true
[ "$(installed)" = "installed $old" ] || fail "dpkg reports '$(installed)' after a refused authorisation"
[ -f "$kept" ] || fail "the verified package is not kept after a refused authorisation"
echo "refused: velunor-portal $old stays; started again as pid $second_pid; the package kept ($(stat -c '%U %a' "$kept"))"

echo "--- with a grant to $user (test-only rules file $rules)"
cat >"$rules" <<EOF
// Test only (tests/package/update-cycle.sh): this machine gives no active
// session, so the test user gets what an active local session would.
polkit.addRule(function (action, subject) {
  if (action.id == "$action" && subject.user == "$user") return polkit.Result.YES;
});
EOF
sleep 2  # polkitd reads changed rules on its own
node tests/package/cycle-click.mjs click "$debug_port" "$second_pid" "$hint" ||
  fail "the update is not offered again after a refused authorisation"
for _ in $(seq 600); do [ "$(installed)" = "installed $new" ] && break; sleep 0.5; done
[ "$(installed)" = "installed $new" ] || fail "dpkg reports '$(installed)' after the click"
echo "dpkg-query: velunor-portal $(dpkg-query -W -f='${Version}' velunor-portal)"
gone "$second_pid" || fail "the old program ($second_pid) still runs"
new_pid=$(started_again "$first_pid" "$second_pid") || fail "no program was started again"
# The running binary is the one the new package holds, byte for byte.
running=$(sha256sum <"/proc/$new_pid/exe" | cut -d' ' -f1)
packaged=$(dpkg-deb --fsys-tarfile "$new_deb" | tar -xO ./usr/bin/velunor-portal | sha256sum | cut -d' ' -f1)
[ "$running" = "$packaged" ] || fail "process $new_pid runs $running, the $new package holds $packaged"
owner=$(stat -c %U "/proc/$new_pid")
[ "$owner" = "$user" ] || fail "process $new_pid runs as $owner"
echo "started again: pid $new_pid as $owner, /proc/$new_pid/exe -> $(readlink "/proc/$new_pid/exe"), sha256 $running (the $new package's)"
reported=$(node tests/package/cycle-click.mjs version "$debug_port") || fail "the new program shows no portal"
[ "$reported" = "$new" ] || fail "the new program reports version '$reported'"
echo "the running program reports version $reported"
[ ! -e "$kept" ] || fail "the installed package is still kept in $kept"
downloads=$(grep -c '^download:' "$out/host.log" || true)
[ "$downloads" -eq 1 ] || fail "the package was downloaded $downloads times"
echo "the package was downloaded once, and is no longer kept"
echo "--- pkexec, the installer helper and the package manager, from the program's output"
grep -E '^(Error |Not authorized|install-update: |Setting up|Unpacking|Preparing to unpack|N: |E: )' "$out/app.log" || true
echo "update-cycle: passed ($old -> $new through \"Bijwerken\" by $user, who is no administrator)"
