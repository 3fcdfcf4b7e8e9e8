#!/usr/bin/env bash
# lintian on each package: no error; the warnings are printed (and listed, with the
# reason each is kept, in tests/dist/lintian-kept.txt: any other warning fails).
#   lintian.sh DIR
set -uo pipefail
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
command -v lintian > /dev/null || { echo "lintian is not installed (./scripts/deps)"; exit 1; }
status=0
for deb in $(ls "$dir"/zuva-*.deb | sort -V); do
  output=$(lintian --tag-display-limit 0 "$deb" 2>&1)
  echo "== $(basename "$deb")"
  [ -n "$output" ] && echo "$output"
  if grep -q '^E:' <<<"$output"; then echo "FAIL: lintian errors in $(basename "$deb")"; status=1; fi
  while IFS= read -r line; do
    [ -z "$line" ] && continue
    tag=$(awk '{print $3}' <<<"$line")
    if ! grep -q "^$tag " "$here/lintian-kept.txt"; then
      echo "FAIL: warning not known to be kept: $line"
      status=1
    fi
  done < <(grep '^W:' <<<"$output")
done
exit $status
