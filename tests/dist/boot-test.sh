#!/usr/bin/env bash
# The packages on a fresh Debian 12 booted under systemd in a container: a root made by
# mmdebstrap, booted with systemd-nspawn, where a unit of this test runs
# station-in-container.sh and powers off. Nothing is installed on this machine.
#   boot-test.sh PACKAGES_DIR WORK_DIR [BUILD_DIR]
# The root is kept as WORK_DIR/root.tar for a week, so that a second run saves the
# download; the results (the script's log, the journal, the figures) stay in WORK_DIR.
set -euo pipefail
packages=$(realpath "$1")
work=$(realpath -m "$2")
build_dir=$(realpath -m "${3:-$(dirname "$0")/../../build}")
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

for tool in mmdebstrap systemd-nspawn; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed (./scripts/deps installs it)"; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "FAIL: the container test needs root (mmdebstrap and systemd-nspawn)"; exit 1; }

mkdir -p "$work"
root=$work/root
rm -rf "$root" "$work/results"
started=$(date +%s)

# A newer package of the same build, for the upgrade while recording.
"$source_dir/scripts/package" --no-build --build-dir "$build_dir" --out "$work/next" --version-extra 1 > "$work/next.log"
root_started=$(date +%s)
cached="from the cache"

tarball=$work/root.tar
if [ ! -f "$tarball" ] || [ -n "$(find "$tarball" -mtime +7)" ]; then
  echo "making a Debian 12 root with mmdebstrap"
  cached="mmdebstrap"
  mmdebstrap --quiet --format=tar --variant=minbase --include=systemd,systemd-sysv,dbus bookworm "$tarball.part"
  mv "$tarball.part" "$tarball"
fi
root_seconds=$(($(date +%s) - root_started))
mkdir -p "$root"
tar -C "$root" -xf "$tarball"

mkdir -p "$root/pkgs/v1" "$root/pkgs/v2" "$root/results"
cp "$(ls "$packages"/zuva-station_*.deb | sort -V | tail -n 1)" "$(ls "$packages"/zuva-sim_*.deb | sort -V | tail -n 1)" \
   "$(ls "$packages"/zuva-collect_*.deb | sort -V | tail -n 1)" "$root/pkgs/v1/"
cp "$(ls "$work"/next/zuva-station_*.deb | sort -V | tail -n 1)" "$root/pkgs/v2/"
install -m 755 "$here/station-in-container.sh" "$root/usr/local/sbin/station-in-container.sh"
# A loopback port nobody uses, for the container's broker (the container shares this
# machine's network, so that apt reaches the Debian mirror).
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
echo "$port" > "$root/pkgs/broker-port"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cat > "$root/etc/systemd/system/station-in-container.service" <<UNIT
[Unit]
Description=The packages' test inside the container
After=basic.target dbus.service
[Service]
Type=oneshot
ExecStart=/usr/local/sbin/station-in-container.sh
ExecStopPost=/bin/systemctl poweroff --no-block
TimeoutStartSec=1200
StandardOutput=journal+console
[Install]
WantedBy=multi-user.target
UNIT
ln -sf /etc/systemd/system/station-in-container.service \
   "$root/etc/systemd/system/multi-user.target.wants/station-in-container.service"

boot_started=$(date +%s)
status=0
timeout --kill-after=30 1300 systemd-nspawn -D "$root" --boot --register=no --keep-unit --console=pipe \
  > "$work/console.log" 2>&1 < /dev/null || status=$?
boot_seconds=$(($(date +%s) - boot_started))

cp -r "$root/results" "$work/results"
sed 's/^/  log | /' "$work/results/log" 2>/dev/null | tail -n 300
sed 's/^/  journal | /' "$work/results/journal.txt" 2>/dev/null | tail -n 80
echo "figure: the Debian 12 root ($cached): ${root_seconds} s"
echo "figure: the container from boot to power-off: ${boot_seconds} s"
grep -h '^figure:' "$work/results/summary" 2>/dev/null || true
grep -h '^check:' "$work/results/summary" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
  echo "FAIL: systemd-nspawn ended with status $status; the console:"
  tail -n 40 "$work/console.log"
  exit 1
fi
if ! grep -q '^done$' "$work/results/summary" 2>/dev/null; then
  echo "FAIL: the test inside the container did not finish; the console:"
  tail -n 40 "$work/console.log"
  exit 1
fi
if grep -q '^check: FAIL' "$work/results/summary"; then exit 1; fi
rm -rf "$root"
echo "the packages install, run, upgrade and purge in a booted Debian 12"
