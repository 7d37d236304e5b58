#!/usr/bin/env bash
# Sets up and builds everything, then runs the whole test suite headless: the release build,
# the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, the Windows build
# under wine and the arm64 build under qemu-user, side by side where the machine has the cores.
# Every suite runs even when another failed; the script fails at the end if any did, naming them.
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
# The suites that start no desktop.
without_desktops=(arm64)

# A test that could not run (a desktop whose servers did not start, a browser missing) counts
# as skipped for ctest, and fails its suite here unless MOIRE_MAY_SKIP names it: test names or
# shell patterns, separated by spaces (MOIRE_MAY_SKIP='e2e.KWinDesktop web.*').
read -ra may_skip <<<"${MOIRE_MAY_SKIP-}"

# Suites run side by side where the machine has four cores for each, each one's output to a
# log printed once it ends. On a smaller machine the suites with desktops run one at a time and
# those without beside them, from the start: a desktop's test spends much of its time waiting on
# what the screen shows, which leaves a core idle. The release build comes first: the Windows
# and arm64 suites compare their frames with its moire-capture.
cores=$(nproc)
at_once=$((cores >= 8 ? cores / 4 : 1))
per_suite=$((cores / at_once))
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

build_suite() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" --parallel "$per_suite"
}

# A test that fails runs once more before it fails its suite: the desktops' end-to-end tests
# time a user's actions, and three suites' desktops at once on a loaded machine can miss one.
# The first failure stays in the suite's output.
run_suite() {
  build_suite "$1" && ctest --preset "$1" --parallel "$per_suite" --repeat until-pass:2
}

# The tests a suite's log lists as skipped that MOIRE_MAY_SKIP does not name.
unexpected_skips() {
  local name pattern
  sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$1" | while read -r name; do
    for pattern in "${may_skip[@]}"; do
      # shellcheck disable=SC2053  # a pattern
      [[ $name == $pattern ]] && continue 2
    done
    echo "$name"
  done
}

failed=()
# Notes how a suite ended, from its status and its log.
finished() {
  local suite=$1 status=$2 skipped
  skipped=$(unexpected_skips "$logs/$suite.log" | paste -sd ' ')
  if [[ $skipped ]]; then
    echo "test.sh: $suite: skipped, and not in MOIRE_MAY_SKIP: $skipped" >&2
    status=1
  fi
  ((status == 0)) || failed+=("$suite")
}

declare -A running=()  # suite by process id
reap() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local suite=${running[$pid]}
  unset "running[$pid]"
  echo "== suite: $suite" >&2
  cat "$logs/$suite.log"
  finished "$suite" "$status"
}
desktop_free() {
  [[ " ${without_desktops[*]} " == *" $1 "* ]]
}
# How many of the suites running count against at_once: on a machine for one at a time, only
# those with desktops.
counted() {
  local suite count=0
  for suite in "${running[@]}"; do
    if ((at_once > 1)) || ! desktop_free "$suite"; then
      count=$((count + 1))
    fi
  done
  echo "$count"
}
order=("${suites[@]}")
if ((at_once == 1)); then
  order=()
  for suite in "${suites[@]}"; do
    if desktop_free "$suite"; then order=("$suite" "${order[@]}"); else order+=("$suite"); fi
  done
  echo "== suites ${order[*]}: those with desktops one at a time, ${without_desktops[*]} beside them" >&2
else
  echo "== suites ${suites[*]}, $at_once at a time" >&2
fi
per_suite=$cores build_suite release >"$logs/release.log" 2>&1 || true
# On a machine for one at a time the builds of the other suites with desktops go beside the
# release suite as well, and each suite waits for its own build before it starts. What goes
# beside runs at the lowest priority: it takes what the suite in front leaves idle, and leaves
# the actions that the desktops' tests time as quick as they would be alone.
declare -A building=()  # process id by suite
beside() {
  renice -n 19 "$BASHPID" >/dev/null
  "$@"
}
if ((at_once == 1)); then
  for suite in "${order[@]}"; do
    if ! desktop_free "$suite" && [[ $suite != release ]]; then
      beside build_suite "$suite" >>"$logs/$suite.log" 2>&1 &
      building[$suite]=$!
    fi
  done
fi
for suite in "${order[@]}"; do
  while (($(counted) >= at_once)); do reap; done
  if [[ ${building[$suite]-} ]]; then
    wait "${building[$suite]}" || true
  fi
  if ((at_once == 1)) && desktop_free "$suite"; then
    beside run_suite "$suite" >>"$logs/$suite.log" 2>&1 &
  else
    run_suite "$suite" >>"$logs/$suite.log" 2>&1 &
  fi
  running[$!]=$suite
done
while ((${#running[@]})); do reap; done
if ((${#failed[@]})); then
  echo "test.sh: failed suites: ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: all suites passed: ${suites[*]}" >&2
