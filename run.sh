#!/usr/bin/env bash
# Sets up and builds everything, then runs one demo: keyed_mono unless another is named.
# Hold Escape to end it.
set -euo pipefail
cd "$(dirname "$0")"
demos="keyed_mono keyed_pair blend_pair blend_quad blend_trio"
program=${1:-keyed_mono}
if [[ " $demos " != *" $program "* ]]; then
  echo "no such demo: $program (the demos: $demos)" >&2
  exit 2
fi
./setup.sh run
exec "build/bin/$program"
