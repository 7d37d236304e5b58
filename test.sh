#!/usr/bin/env bash
# Sets up and builds everything, then runs the whole test suite headless: first the release
# build, then the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# Windows build under wine and the arm64 build under qemu-user. Every suite runs even when one
# before it failed; the script fails at the end if any did, naming them.
set -euo pipefail
cd "$(dirname "$0")"
case "$#:${1-}" in
  0:) ;;
  1:-h | 1:--help)
    cat <<'END'
usage: ./test.sh
Sets up and builds everything, then runs the whole test suite headless: the release build, the
same tests with AddressSanitizer and UndefinedBehaviorSanitizer, the Windows build under wine
and the arm64 build under qemu-user; at the end it names the suites that failed, if any.
On a fresh Debian 12 it installs about 1,550 packages (1.8 GB downloaded, 9 GB installed) as
root or through sudo, adds dpkg's arm64 architecture and registers qemu-aarch64 with the
kernel's binfmt_misc; all of it takes about 20 minutes on 4 cores.
END
    exit 0 ;;
  *) echo "usage: ./test.sh (it takes no arguments; --help says more)" >&2; exit 2 ;;
esac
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
    cmake --build --preset "$1" --parallel "$(nproc)" &&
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
