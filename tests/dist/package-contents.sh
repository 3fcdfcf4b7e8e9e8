#!/usr/bin/env bash
# The packages' files and dependencies, read with dpkg-deb: each program in its
# package with its man page, the station's unit, user, directories, log rotation and
# example settings, nothing under /srv, and no desktop library pulled in by
# zuva-station (QtCore at most).
#   package-contents.sh DIR
set -uo pipefail
dir=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
deb() { ls "$dir"/"$1"_*.deb 2>/dev/null | sort -V | tail -n 1; }

for package in zuva-station zuva-logger zuva-collect zuva-sim; do
  [ -n "$(deb $package)" ] || fail "no package $package in $dir"
done
[ $failures -eq 0 ] || exit 1

station=$(deb zuva-station)
version=$(dpkg-deb -f "$station" Version)
[[ "$version" =~ ^[0-9]+\.[0-9]+(\.[0-9]+)?\+git[0-9]+$ ]] || fail "version '$version' is not <project version>+git<count>"
[ "$(dpkg-deb -f "$station" Architecture)" = "$(dpkg --print-architecture)" ] || fail "zuva-station is not built for $(dpkg --print-architecture)"

expect_files() {
  local package=$1; shift
  local listing
  listing=$(dpkg-deb -c "$(deb "$package")" | awk '{print $6}' | sed 's|^\./|/|')
  for file in "$@"; do
    grep -qx -- "$file" <<<"$listing" || fail "$package lacks $file"
  done
  if grep -q '^/srv' <<<"$listing"; then fail "$package ships files under /srv"; fi
  if grep -q '^/usr/local' <<<"$listing"; then fail "$package ships files under /usr/local"; fi
}
expect_files zuva-station /usr/bin/zuva-station /usr/bin/zuva-file /lib/systemd/system/zuva-station@.service \
  /usr/lib/sysusers.d/zuva-station.conf /usr/lib/tmpfiles.d/zuva-station.conf /etc/logrotate.d/zuva-station \
  /etc/zuva-station/example.ini /usr/share/man/man1/zuva-station.1.gz /usr/share/man/man1/zuva-file.1.gz \
  /usr/share/man/man5/zuva.ini.5.gz /usr/share/doc/zuva-station/copyright /usr/share/doc/zuva-station/changelog.gz
expect_files zuva-logger /usr/bin/zuva-logger /usr/share/applications/zuva-logger.desktop \
  /usr/share/icons/hicolor/scalable/apps/zuva-logger.svg /usr/share/doc/zuva-logger/user-guide.md \
  /usr/share/man/man1/zuva-logger.1.gz /usr/share/doc/zuva-logger/copyright
expect_files zuva-collect /usr/bin/zuva-collect /lib/systemd/system/zuva-collect.service \
  /usr/lib/sysusers.d/zuva-collect.conf /usr/share/man/man1/zuva-collect.1.gz
expect_files zuva-sim /usr/bin/zuva-sim /usr/share/man/man1/zuva-sim.1.gz

# zuva-station: QtCore at most, no Gui, Widgets, X11, OpenGL or font library.
depends=$(dpkg-deb -f "$station" Depends)
echo "zuva-station Depends: $depends"
grep -q 'libqt6core6' <<<"$depends" || fail "zuva-station does not depend on libqt6core6: $depends"
for gui in libqt6gui libqt6widgets libx11 libxcb libgl1 libegl libopengl libfontconfig libfreetype libqt6dbus libqcustomplot; do
  if grep -qi "$gui" <<<"$depends"; then fail "zuva-station pulls in $gui: $depends"; fi
done
logger_depends=$(dpkg-deb -f "$(deb zuva-logger)" Depends)
echo "zuva-logger Depends: $logger_depends"
grep -q "zuva-station (= $version)" <<<"$logger_depends" || fail "zuva-logger does not depend on zuva-station (= $version)"
grep -q 'libqt6widgets6' <<<"$logger_depends" || fail "zuva-logger does not depend on libqt6widgets6"

# Maintainer scripts and the conffiles.
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
dpkg-deb -e "$station" "$control"
for script in postinst prerm postrm conffiles; do
  [ -f "$control/$script" ] || fail "zuva-station has no $script"
done
grep -q "try-restart" "$control/postinst" || fail "zuva-station's postinst restarts no running station"
grep -q "/srv/zuva are kept" "$control/postrm" || fail "zuva-station's purge does not say the data are kept"
if grep -q "rm -rf /srv" "$control/postrm"; then fail "zuva-station's purge removes data under /srv"; fi
grep -qx "/etc/zuva-station/example.ini" "$control/conffiles" || fail "example.ini is no conffile"

# The example names every key a station reads, each commented out.
example=$(mktemp)
dpkg-deb --fsys-tarfile "$station" | tar -xO ./etc/zuva-station/example.ini > "$example"
for key in ComPort Gain sensitivity SamplingRate Start OutputDirectory IagaCode Name Institute Latitude Longitude \
           Elevation Orientation DataType IagaOutput Host Port Username PasswordFile Password CaFile ClientId Level \
           SecondsPerMessage QueueDays; do
  grep -q "^;$key=" "$example" || fail "example.ini has no commented $key"
done
if grep -qE '^[A-Za-z]+=' "$example"; then fail "example.ini sets a key: $(grep -E '^[A-Za-z]+=' "$example" | head -1)"; fi
rm -f "$example"

if [ $failures -ne 0 ]; then echo "$failures failures"; exit 1; fi
echo "package contents and dependencies as expected ($version)"
