#!/usr/bin/env bash
# Sets up and builds everything, then runs the whole test suite headless.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
ctest --preset release --parallel "$(nproc)"
