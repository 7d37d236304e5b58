#!/usr/bin/env bash
# Sets up and builds everything, then runs the whole test suite headless: first the release
# build, then the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# Windows build under wine and the arm64 build under qemu-user. Every suite runs even when one
# before it failed; the script fails at the end if any did, naming them.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh test
# The arm64 build's own packages (its architecture added to dpkg) and qemu's binfmt entry.
./setup.sh arm64 >/dev/null || echo "test.sh: the arm64 build could not be set up" >&2

# Each suite is a CMake preset that configures, builds and tests one build; one line each.
suites=(
  release
  sanitize
  windows  # cross-built with mingw-w64: its tests, end-to-end tests and zip under wine
  arm64    # cross-built for 64-bit Arm, under qemu-user: unit, render and package tests, pictures
)

run_suite() {
  cmake --preset "$1" >/dev/null &&
    cmake --build --preset "$1" --parallel &&
    ctest --preset "$1" --parallel "$(nproc)"
}

failed=()
for suite in "${suites[@]}"; do
  echo "== suite: $suite" >&2
  run_suite "$suite" || failed+=("$suite")
done
if ((${#failed[@]})); then
  echo "test.sh: failed suites: ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: all suites passed: ${suites[*]}" >&2
