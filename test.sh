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
# The Windows build, cross-built with mingw-w64: its tests, end-to-end tests and zip under wine.
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel
ctest --preset windows --parallel "$(nproc)"
