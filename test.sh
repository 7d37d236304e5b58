#!/usr/bin/env bash
# Sets up and builds everything, then runs the whole test suite headless: first the release
# build, then the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# Windows build under wine. Every suite runs even when one before it failed; the script fails at
# the end if any did, naming them.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh test

# Each suite is a CMake preset that configures, builds and tests one build; one line each.
suites=(
  release
  sanitize
  windows  # cross-built with mingw-w64: its tests, end-to-end tests and zip under wine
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
