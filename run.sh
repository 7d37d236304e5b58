#!/usr/bin/env bash
# Sets up and builds everything, then runs one demo: keyed_mono unless another is named.
# Hold Escape to end it.
set -euo pipefail
cd "$(dirname "$0")"
program=${1:-keyed_mono}
./setup.sh
if [ ! -x "build/bin/$program" ]; then
  echo "no such program: $program (try: $(cd build/bin && ls -1 keyed_* blend_* 2>/dev/null | tr '\n' ' '))" >&2
  exit 2
fi
exec "build/bin/$program"
