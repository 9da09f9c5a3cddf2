#!/usr/bin/env bash
# Installs the Debian package into a bare Debian 12 root (debootstrap) with
# apt-get, starts the installed program there as a desktop user (the engine's
# sandbox on) from its desktop entry's Exec line against the demo portal, and
# checks that the portal shows. Run as root.
#
#   tests/package/bare-install.sh [PACKAGE.deb]
#
# Without an argument it runs scripts/package first. The bare root is made
# once and kept in $VELUNOR_BARE_CACHE (default /var/cache/velunor-package-check);
# each run installs into a fresh copy of it. The display is an Xvfb on this
# machine, reached from the root through its abstract socket, so nothing but
# the package and what it pulls in is installed there. Screenshot and logs go
# to test-output/package/. KEEP_ROOT=1 leaves the root for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" -eq 0 ] || { echo "bare-install: run as root (debootstrap, chroot, mount)" >&2; exit 1; }

if [ $# -ge 1 ]; then
  deb=$1
else
  scripts/package
  version=$(sed -n 's/^VELUNOR_VERSION:STRING=//p' build-release/CMakeCache.txt)
  deb=dist/velunor-portal_${version}_amd64.deb
fi
[ -f "$deb" ] || { echo "bare-install: no package at $deb" >&2; exit 1; }
version=$(dpkg-deb --field "$deb" Version)

out=test-output/package
mkdir -p "$out"
rm -f "$out"/*

# The bare root, made once from the machine's own Debian mirror.
cache=${VELUNOR_BARE_CACHE:-/var/cache/velunor-package-check}
base=$cache/bookworm
if [ ! -d "$base" ]; then
  command -v debootstrap >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  mirror=${VELUNOR_DEBIAN_MIRROR:-$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources \
    /etc/apt/sources.list.d/*.list 2>/dev/null |
    sed -nE 's#^(deb|URIs:)[[:space:]]+(\[[^]]*\][[:space:]]+)?(https?://[^[:space:]]*/debian)/?([[:space:]].*)?$#\3#p' |
    head -n 1)}
  mirror=${mirror:-http://deb.debian.org/debian}
  echo "bare-install: debootstrap bookworm from $mirror (once; kept in $base)"
  rm -rf "$base.partial"
  mkdir -p "$cache"
  debootstrap bookworm "$base.partial" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log" >&2; exit 1; }
  chroot "$base.partial" apt-get clean
  mv "$base.partial" "$base"
fi

root=$(mktemp -d /tmp/velunor-bare.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  sleep 1
  for mount in var/cache/apt/archives dev/shm dev/pts dev sys proc; do umount -l "$root/$mount" 2>/dev/null || true; done
  if [ "${KEEP_ROOT:-}" = 1 ]; then echo "bare-install: root kept at $root"; else rm -rf "$root"; fi
}
trap cleanup EXIT

cp -a "$base/." "$root/"
mount -t proc proc "$root/proc"
mount --bind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
# The engine's shared memory; the bind above does not carry the mount on /dev/shm.
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
# Downloaded packages are kept between runs.
mkdir -p "$cache/archives/partial"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A fresh Debian 12 also takes its updates and security updates.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
  rm -f "$root/etc/apt/sources.list"
fi
cp "$deb" "$root/root/"

echo "bare-install: apt-get install ./$(basename "$deb") in a fresh copy of the bare root"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
in_root apt-get update -qq >"$out/apt.log" 2>&1
if ! in_root sh -c "cd /root && DEBIAN_FRONTEND=noninteractive apt-get install -y ./$(basename "$deb")" \
    >>"$out/apt.log" 2>&1; then
  tail -n 30 "$out/apt.log" >&2
  exit 1
fi
grep -E '^(The following NEW packages|[0-9]+ upgraded)' "$out/apt.log" || true
installed=$(in_root dpkg-query -W -f="\${Version}" velunor-portal)
[ "$installed" = "$version" ] || { echo "bare-install: dpkg reports '$installed'" >&2; exit 1; }
echo "installed: velunor-portal $installed"

missing=$(in_root ldd /usr/bin/velunor-portal | grep 'not found' || true)
[ -z "$missing" ] || { echo "bare-install: missing libraries: $missing" >&2; exit 1; }
desktop-file-validate "$root/usr/share/applications/velunor-portal.desktop"
# Where the program looks for its Dutch dictionary: share/ beside its own folder.
[ -f "$root/usr/share/velunor-portal/qtwebengine_dictionaries/nl-NL.bdic" ] ||
  { echo "bare-install: no Dutch spelling dictionary where the program looks" >&2; exit 1; }
echo "phone-link handler in the root: $(in_root xdg-mime query default x-scheme-handler/tel 2>&1 || true)"

display=99
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
# -noreset: the program's own display check is the first client to leave, and a
# server that resets then refuses the toolkit's connection that follows.
setsid Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp -noreset >"$out/xvfb.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do xdpyinfo -display ":$display" >/dev/null 2>&1 && break; sleep 0.05; done

setsid node tools/demo-portal/server.mjs --port 0 >"$out/portal.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do grep -qs 'demo portal:' "$out/portal.log" && break; sleep 0.05; done
portal_url=$(sed -n 's/^demo portal: //p' "$out/portal.log")
[ -n "$portal_url" ] || { echo "bare-install: the demo portal did not start" >&2; exit 1; }

# A desktop user of its own, so the engine runs with its sandbox on.
in_root useradd --create-home --uid 1000 user
install -d -m 0700 -o 1000 -g 1000 "$root/run/user/1000"
# The program as the desktop menu starts it: the entry's Exec line without its
# field code; software drawing on Xvfb.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/velunor-portal.desktop" | head -n 1)
read -ra exec_words <<<"${exec_line% %u}"
debug_port=$(node -e "const s=require('net').createServer().listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})")
echo "starting in the root as a desktop user: ${exec_words[*]} (portal $portal_url)"
setsid chroot --userspec=1000:1000 "$root" env -i PATH=/usr/bin:/bin HOME=/home/user USER=user \
  DISPLAY=":$display" XDG_RUNTIME_DIR=/run/user/1000 \
  QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$debug_port" \
  VELUNOR_PORTAL_URL="$portal_url" "${exec_words[@]}" >"$out/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

if ! node tests/package/probe.mjs "$debug_port" "$portal_url" "$app_pid"; then
  echo "--- application output" >&2
  cat "$out/app.log" >&2
  exit 1
fi
# The views paint a moment after their documents complete.
sleep 2
import -display ":$display" -window root "$out/bare-root.png"
echo "screenshot: $out/bare-root.png"
echo "bare-install: passed (velunor-portal $version on bare Debian 12)"
