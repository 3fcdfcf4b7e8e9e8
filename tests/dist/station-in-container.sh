#!/bin/bash
# Runs inside the booted Debian 12 container (boot-test.sh): installs the packages,
# records from zuva-sim as zuva-station@site under the unit's own sandbox while
# publishing to a mosquitto in the container, upgrades the package while recording,
# and purges it. Writes /results/log, /results/journal.txt and /results/summary
# ("check: PASS|FAIL ...", "figure: ...", "done").
exec > /results/log 2>&1
set -x
export DEBIAN_FRONTEND=noninteractive
summary=/results/summary
: > "$summary"
check() {  # check NAME COMMAND...
  local name=$1; shift
  if "$@"; then echo "check: PASS $name" >> "$summary"; else echo "check: FAIL $name" >> "$summary"; fi
}
figure() { echo "figure: $*" >> "$summary"; }
wait_for() {  # wait_for SECONDS COMMAND...: true as soon as the command is
  local limit=$1; shift
  for _ in $(seq 1 $((limit * 4))); do "$@" && return 0; sleep 0.25; done
  return 1
}
finish() { echo done >> "$summary"; exit 0; }
port=$(cat /pkgs/broker-port)
station=zuva-station@site.service

# The broker: its own loopback port, not the usual 1883 of the machine around.
mkdir -p /etc/mosquitto/conf.d
printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$port" > /etc/mosquitto/conf.d/zuva-test.conf

t0=$(date +%s)
apt-get update -q || { echo "check: FAIL apt-get update (the Debian mirror)" >> "$summary"; finish; }
apt-get install -y -q --no-install-recommends mosquitto mosquitto-clients
t1=$(date +%s)
check "apt install of zuva-station, zuva-sim and zuva-collect" \
  apt-get install -y -q --no-install-recommends /pkgs/v1/zuva-station_*.deb /pkgs/v1/zuva-sim_*.deb /pkgs/v1/zuva-collect_*.deb
t2=$(date +%s)
figure "apt-get update and the broker: $((t1 - t0)) s; the packages with their dependencies: $((t2 - t1)) s"
check "no Qt Gui, Widgets, X11, OpenGL or fonts installed" \
  bash -c '! dpkg -l | grep -E "^ii +(libqt6gui6|libqt6widgets6|libx11-6|libgl1|libfontconfig1) "'
check "user zuva in group dialout" bash -c 'id -nG zuva | grep -qw dialout'
check "user zuva-collect" id zuva-collect
check "/srv/zuva made" test -d /srv/zuva
check "man zuva-station and zuva.ini(5) installed" test -f /usr/share/man/man1/zuva-station.1.gz -a -f /usr/share/man/man5/zuva.ini.5.gz
# (minbase has no man command: the man pages the unit names are checked above.)
check "the station's unit passes systemd-analyze verify" systemd-analyze verify --man=no /lib/systemd/system/zuva-station@.service

# The simulated instrument, as user zuva, registered in a ports directory the station
# is told about (a virtual port; a real one would be /dev/serial/by-id/...).
systemd-run --unit=zuva-sim-test --uid=zuva --gid=dialout -p RuntimeDirectory=zuva-sim \
  -E XDG_RUNTIME_DIR=/run/zuva-sim /usr/bin/zuva-sim --name vek
check "zuva-sim registered its port" wait_for 20 test -L /run/zuva-sim/zuva-ports/vek
mkdir -p /etc/systemd/system/zuva-station@site.service.d
printf '[Service]\nEnvironment=XDG_RUNTIME_DIR=/run/zuva-sim\n' > /etc/systemd/system/zuva-station@site.service.d/sim.conf
install -d -o zuva -g zuva /srv/zuva/site
cat > /etc/zuva-station/site.ini <<INI
[Config]
ComPort=/run/zuva-sim/zuva-ports/vek
Gain=0
sensitivity=2.393E-5
SamplingRate=0
Start=Yes
OutputDirectory=/srv/zuva/site

[Station]
IagaCode=TST
Name=Container test

[Mqtt]
Host=127.0.0.1
Port=$port
Username=site
SecondsPerMessage=1
INI
chgrp zuva /etc/zuva-station/site.ini
chmod 664 /etc/zuva-station/site.ini
check "the settings pass --check-config as the service user" \
  runuser -u zuva -- zuva-station --check-config /etc/zuva-station/site.ini
systemctl daemon-reload

mosquitto_sub -h 127.0.0.1 -p "$port" -t 'impf/#' -v -W 120 -C 3 > /results/mqtt.txt 2>&1 &
sub=$!
t3=$(date +%s%N)
systemctl enable --now "$station"
t4=$(date +%s%N)
figure "systemctl enable --now until READY: $(((t4 - t3) / 1000000)) ms"
check "the station is active (READY seen by systemd)" systemctl is-active --quiet "$station"
watchdog_first=$(systemctl show -P WatchdogTimestampMonotonic "$station")
check "the watchdog is fed" wait_for 60 bash -c "[ \"\$(systemctl show -P WatchdogTimestampMonotonic $station)\" != \"$watchdog_first\" ]"
check "STATUS tells the last second" wait_for 30 bash -c "systemctl show -P StatusText $station | grep -q '^Recording; last second 20'"
systemctl show -p StatusText -p WatchdogUSec -p WatchdogTimestamp -p MainPID "$station"
check "a data file is written" wait_for 30 bash -c 'ls /srv/zuva/site/*.zuv'
check "values published to the broker in the container" wait_for 90 bash -c "[ \$(grep -c '^impf/' /results/mqtt.txt) -ge 3 ]"
kill "$sub" 2>/dev/null

# A settings file with a fault of its own does not start.
printf '[Config]\nGian=1\n' > /etc/zuva-station/bad.ini
check "a faulty settings file stops the start" bash -c '! systemctl start zuva-station@bad.service'
check "the journal names the fault" bash -c "journalctl -u zuva-station@bad.service --no-pager | grep -q 'unknown key Gian in \[Config\]; the nearest known one is Gain'"
sleep 8
check "a refused settings file is not retried" test "$(systemctl show -P NRestarts zuva-station@bad.service)" = 0
systemctl reset-failed zuva-station@bad.service || true

sleep 10
pid_before=$(systemctl show -P MainPID "$station")
t5=$(date +%s%N)
check "upgrade to the newer package while recording" apt-get install -y -q --no-install-recommends /pkgs/v2/zuva-station_*.deb
t6=$(date +%s%N)
pid_after=$(systemctl show -P MainPID "$station")
check "the upgrade restarted the station once" test "$pid_before" != "$pid_after" -a "$pid_after" != 0
check "the station runs the new version" bash -c "dpkg-query -W -f='\${Version}' zuva-station | grep -q \"\$(basename /pkgs/v2/zuva-station_*.deb | cut -d_ -f2)\""
figure "the upgrade (apt-get install of the newer package, the restart included): $(((t6 - t5) / 1000000)) ms"
check "active again after the upgrade" wait_for 30 systemctl is-active --quiet "$station"
sleep 15
check "the MQTT queue is kept across the upgrade" test -d /var/lib/zuva-station/site/zuva-mqtt-queue
systemctl stop "$station"
for f in /srv/zuva/site/*.zuv; do zuva-file info "$f"; done > /results/info.txt
cat /results/info.txt
# The restart begins a new data file (named after its first second, as every start
# does): the seconds missing are those inside each file and those between the last
# record of one file and the first of the next.
missing=$(awk '
  function seconds(text,  t) { split(text, t, ":"); return t[1] * 3600 + t[2] * 60 + t[3] }
  /^Gaps:/ { gsub(/\(/, "", $3); inside += $3 }
  /^First record:/ { if (seen) { d = seconds($3) - last - 1; if (d < 0) d += 86400; between += d } }
  /^Last record:/ { last = seconds($3); seen = 1 }
  END { print inside + between }' /results/info.txt)
figure "recording gap across the upgrade: ${missing} s missing (1 Hz, $(grep -c '^Records' /results/info.txt) data file(s), $(awk '/^Records:/ {s += $2} END {print s}' /results/info.txt) records)"
check "the gap is at most the restart time (10 s)" test "$missing" -le 10
journalctl -u "$station" -u zuva-station@bad.service --no-pager > /results/journal.txt
check "the journal tells the start, the restart and the stop" bash -c \
  "grep -q 'Program is starting up' /results/journal.txt && [ \$(grep -c 'Program is starting up' /results/journal.txt) -ge 2 ] && grep -q 'Exit program' /results/journal.txt"
systemd-analyze security "$station" > /results/security.txt 2>&1
figure "$(grep 'Overall exposure level' /results/security.txt)"

systemctl start "$station"
apt-get purge -y -q zuva-station zuva-collect zuva-sim > /results/purge.txt 2>&1
cat /results/purge.txt
check "purge says the data are kept" grep -q 'the recorded data under /srv/zuva are kept' /results/purge.txt
check "purge stopped the station" bash -c "! systemctl is-active --quiet $station"
check "purge kept the data" bash -c 'ls /srv/zuva/site/*.zuv'
check "purge removed the settings" test ! -e /etc/zuva-station
check "the user zuva stays" id zuva
finish
