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

# The arm64 build (preset arm64) under qemu-user: its unit, render and package tests, and its
# pictures against the release build's. No long runs, end-to-end tests or sanitizers there.
./setup.sh arm64
ctest --preset arm64 --parallel "$(nproc)"
