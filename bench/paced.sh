#!/usr/bin/env bash
# What a demo costs while a user watches it: each demo, on each renderer, runs full screen at
# 60 Hz on a mode-switching X server of its own (Xorg's dummy driver, as the end-to-end tests
# use), and the share of one core it uses over SECONDS (10 unless given) after two seconds of
# settling is printed, from the process's user and system time. --xvfb WIDTHxHEIGHT runs them on
# an Xvfb of that screen size instead (no mode switch: the picture letterboxed at its whole-number
# scale), --renderer R on that renderer only.
#   bench/paced.sh [--xvfb WIDTHxHEIGHT] [--renderer cpu|gl] [BUILD_DIR [SECONDS]]
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: bench/paced.sh [--xvfb WIDTHxHEIGHT] [--renderer cpu|gl] [BUILD_DIR [SECONDS]]"
xvfb=
renderers=(cpu gl)
while (($#)); do
  case "$1" in
    --xvfb)
      if ! [[ ${2-} =~ ^[1-9][0-9]{0,4}x[1-9][0-9]{0,4}$ ]]; then
        echo "$usage: --xvfb takes a size such as 3840x2160, not '${2-}'" >&2
        exit 2
      fi
      xvfb=$2
      shift 2 ;;
    --renderer)
      case "${2-}" in
        cpu | gl) renderers=("$2") ;;
        *) echo "$usage: --renderer takes cpu or gl, not '${2-}'" >&2; exit 2 ;;
      esac
      shift 2 ;;
    *) break ;;
  esac
done
case "$#:${1-}" in
  1:-h | 1:--help)
    cat <<END
$usage
Runs each demo of BUILD_DIR (build/ unless given) on each renderer full screen at 60 Hz on an
Xorg server of its own (the dummy driver), and prints the share of one core that it uses over
SECONDS (10 unless given) after two seconds of settling. --xvfb WIDTHxHEIGHT: on an Xvfb of
that screen size instead, where the picture is letterboxed at the largest whole-number scale
that fits. --renderer cpu|gl: that renderer only.
END
    exit 0 ;;
  [12]:-*) echo "$usage (no option '$1')" >&2; exit 2 ;;
  [012]:*) ;;
  *) echo "$usage (two arguments at most)" >&2; exit 2 ;;
esac

build=${1:-build}
seconds=${2:-10}
if ! [[ $seconds =~ ^[0-9]{1,6}$ ]] || ((10#$seconds < 1)); then
  echo "$usage: SECONDS must be a whole number of at least 1, not '$seconds'" >&2
  exit 2
fi
seconds=$((10#$seconds))
mapfile -t programs < <(LC_ALL=C sort demos.txt)  # in the order of the tables in bench/README.md
dir=$(mktemp -d)
# The server picks its own display number and writes it down once it takes connections.
mkfifo "$dir/display"
if [[ -n $xvfb ]]; then
  Xvfb -nolisten tcp -screen 0 "${xvfb}x24" -displayfd 3 3>"$dir/display" >/dev/null 2>"$dir/xorg.stderr" &
else
  Xorg -noreset -nolisten tcp -config "$PWD/tests/e2e/xorg-dummy.conf" -logfile "$dir/xorg.log" -displayfd 3 \
    3>"$dir/display" >/dev/null 2>"$dir/xorg.stderr" &
fi
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT
if ! read -r -t 30 number <"$dir/display"; then
  echo "paced.sh: the X server did not start; what it said:" >&2
  cat "$dir"/xorg.* >&2
  exit 1
fi
display=:$number

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
printf "%-11s %-8s %s\n" program renderer "cores (1.0 = one core)"
for program in "${programs[@]}"; do
  for renderer in "${renderers[@]}"; do
    DISPLAY=$display MOIRE_RENDERER=$renderer "$build/bin/$program" &
    demo=$!
    sleep 2
    before=$(cpu_ticks "$demo")
    sleep "$seconds"
    after=$(cpu_ticks "$demo")
    kill -TERM "$demo"
    wait "$demo" || true
    awk -v t=$((after - before)) -v hz="$ticks" -v s="$seconds" -v p="$program" -v r="$renderer" \
      'BEGIN { printf "%-11s %-8s %.3f\n", p, r, t / hz / s }'
  done
done
