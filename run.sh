#!/usr/bin/env bash
# Sets up and builds everything, then runs one demo: keyed_mono unless another is named.
# Hold Escape to end it.
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t demo_list <demos.txt
demos="${demo_list[*]}"
usage="usage: ./run.sh [DEMO]"
case "$#:${1-}" in
  1:-h | 1:--help)
    cat <<END
$usage
Installs what the desktop build needs (./setup.sh run), builds it, and runs the demo DEMO,
keyed_mono unless another is named, full screen. Hold Escape to end it.
  DEMO  one of $demos
END
    exit 0 ;;
  [01]:*) program=${1:-keyed_mono} ;;
  *) echo "$usage (one argument at most: DEMO, one of $demos)" >&2; exit 2 ;;
esac
if [[ " $demos " != *" $program "* ]]; then
  echo "no such demo: $program; $usage, DEMO one of $demos" >&2
  exit 2
fi
./setup.sh run
exec "build/bin/$program"
