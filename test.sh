#!/usr/bin/env bash
# Sets up and builds everything, then runs the whole test suite headless: first the release
# build, then the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh test
ctest --preset release --parallel "$(nproc)"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --parallel
ctest --preset sanitize --parallel "$(nproc)"
