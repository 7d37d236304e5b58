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
# log printed once it ends. The release build comes first: the Windows and arm64 suites compare
# their frames with its moire-capture.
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
# The first failure stays in the suite's output. Arguments after the suite go to ctest.
test_suite() {
  ctest --preset "$@" --parallel "$per_suite" --repeat until-pass:2
}
run_suite() {
  build_suite "$1" && test_suite "$1"
}

# The tests that a suite's logs list as skipped that MOIRE_MAY_SKIP does not name.
unexpected_skips() {
  local name pattern
  sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$@" | while read -r name; do
    for pattern in "${may_skip[@]}"; do
      # shellcheck disable=SC2053  # a pattern
      [[ $name == $pattern ]] && continue 2
    done
    echo "$name"
  done
}

failed=()
# Prints a suite's logs and notes how it ended, from its status and its logs.
finished() {
  local suite=$1 status=$2 skipped
  shift 2
  echo "== suite: $suite" >&2
  cat "$@"
  skipped=$(unexpected_skips "$@" | paste -sd ' ')
  if [[ $skipped ]]; then
    echo "test.sh: $suite: skipped, and not in MOIRE_MAY_SKIP: $skipped" >&2
    status=1
  fi
  ((status == 0)) || failed+=("$suite")
}

# What goes beside the tests in front runs at the lowest priority: it takes what they leave
# idle, and leaves the actions that the desktops' tests time as quick as they would be alone.
beside() {
  renice -n 19 "$BASHPID" >/dev/null
  "$@"
}

echo "== building release on $cores cores" >&2
per_suite=$cores build_suite release >"$logs/release.log" 2>&1 || true

if ((at_once > 1)); then
  echo "== suites ${suites[*]}, $at_once at a time" >&2
  declare -A running=()  # suite by process id
  reap() {
    local pid status=0
    wait -n -p pid "${!running[@]}" || status=$?
    local suite=${running[$pid]}
    unset "running[$pid]"
    finished "$suite" "$status" "$logs/$suite.log"
  }
  for suite in "${suites[@]}"; do
    while ((${#running[@]} >= at_once)); do reap; done
    run_suite "$suite" >>"$logs/$suite.log" 2>&1 &
    running[$!]=$suite
  done
  while ((${#running[@]})); do reap; done
else
  # On a smaller machine the tests that start desktops (e2e.*, windows.e2e*) run in front, one
  # suite after another: a desktop's test spends much of its time waiting on what the screen
  # shows, which leaves a core idle. Everything else goes beside them from the start: the other
  # builds, the arm64 suite, and each suite's tests without desktops once its build is done.
  desktops='^(windows\.)?e2e(\.|$)'
  with_desktops=()
  declare -A building=() beside_pids=() statuses=()
  for suite in "${suites[@]}"; do
    if [[ " ${without_desktops[*]} " == *" $suite "* ]]; then
      beside run_suite "$suite" >"$logs/$suite.log" 2>&1 &
      beside_pids[$suite]=$!
    else
      with_desktops+=("$suite")
      if [[ $suite != release ]]; then
        beside build_suite "$suite" >"$logs/$suite.log" 2>&1 &
        building[$suite]=$!
      fi
    fi
  done
  echo "== suites ${suites[*]}: the desktops of ${with_desktops[*]} one suite at a time, the rest beside" >&2
  for suite in "${with_desktops[@]}"; do
    if [[ ${building[$suite]-} ]] && ! wait "${building[$suite]}"; then
      statuses[$suite]=1
      continue
    fi
    beside test_suite "$suite" -E "$desktops" >"$logs/$suite.others.log" 2>&1 &
    beside_pids[$suite]=$!
    test_suite "$suite" -R "$desktops" >"$logs/$suite.desktops.log" 2>&1 || statuses[$suite]=1
  done
  for suite in "${!beside_pids[@]}"; do
    wait "${beside_pids[$suite]}" || statuses[$suite]=1
  done
  for suite in "${suites[@]}"; do
    parts=("$logs/$suite.log")
    for part in desktops others; do
      [[ -e $logs/$suite.$part.log ]] && parts+=("$logs/$suite.$part.log")
    done
    finished "$suite" "${statuses[$suite]-0}" "${parts[@]}"
  done
fi

if ((${#failed[@]})); then
  echo "test.sh: failed suites: ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: all suites passed: ${suites[*]}" >&2
