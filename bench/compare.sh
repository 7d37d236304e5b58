#!/usr/bin/env bash
# Runs every demo's frame loop on each renderer, the GL floor and the pixman peer side by side,
# interleaved so that whatever else the machine does falls on all alike, and prints the medians,
# the ratio of the GL renderer's frame rate to its floor's and that of the pixman peer's CPU time
# to the CPU renderer's; with --pixman only the CPU renderer and the pixman peer, whose rounds
# are then minutes shorter than llvmpipe's.
#   bench/compare.sh [--pixman] [BUILD_DIR]   (default build/, which ./setup.sh makes)
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: bench/compare.sh [--pixman] [BUILD_DIR]"
pixman_only=0
if [[ ${1-} == --pixman ]]; then
  pixman_only=1
  shift
fi
case "$#:${1-}" in
  1:-h | 1:--help)
    cat <<END
$usage
Runs every demo's frame loop with BUILD_DIR's frame_bench (build/ unless given) on the CPU
renderer, on the GL renderer, as GL's floor and as pixman's composition (the pixman peer), five
rounds interleaved, on the display there is (SDL's offscreen driver with none), and prints the
medians, the GL renderer's ratio to its floor and the CPU renderer's speed-up over pixman.
With --pixman, only the CPU renderer and the pixman peer run, and only their table is printed.
END
    exit 0 ;;
  1:-*) echo "$usage (no option '$1')" >&2; exit 2 ;;
  [01]:*) ;;
  *) echo "$usage (one argument at most)" >&2; exit 2 ;;
esac

build=${1:-build}
frames=3000
rounds=5
mapfile -t programs < <(LC_ALL=C sort demos.txt)  # in the order of the tables in bench/README.md

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((round = 1; round <= rounds; ++round)); do
  for program in "${programs[@]}"; do
    "$build/bin/frame_bench" --renderer cpu "$program" "$frames" >>"$results"
    if ((!pixman_only)); then
      "$build/bin/frame_bench" --renderer gl "$program" "$frames" >>"$results"
      "$build/bin/frame_bench" --floor "$program" "$frames" >>"$results"
    fi
    "$build/bin/frame_bench" --pixman "$program" "$frames" >>"$results"
  done
done

# One line per run: NAME renderer=R frames=N wall_s=W fps=F cpu_ms_per_frame=C paint_ms=P, keyed
# here by NAME and renderer (the floor's NAME ends in /floor, the pixman peer's in /pixman).
awk -v rounds="$rounds" -v pixman_only="$pixman_only" '
  function median(list,   n, i, j, v, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; ++i)
      for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  {
    split($2, r, "="); key = $1 ($1 ~ /\/(floor|pixman)$/ ? "" : ":" r[2])
    for (i = 3; i <= NF; ++i) { split($i, kv, "="); value[key, kv[1]] = value[key, kv[1]] " " kv[2] }
    if ($1 !~ /\/(floor|pixman)$/ && !($1 in seen)) { seen[$1] = 1; order[++count] = $1 }
  }
  END {
    if (!pixman_only) printf "%-11s %9s %9s %9s %8s %9s %9s %9s\n", "program", "cpu fps", "gl fps", "floor fps", "gl/floor",
           "cpu ms", "gl ms", "floor ms"
    for (k = 1; k <= count && !pixman_only; ++k) {
      p = order[k]; c = p ":cpu"; g = p ":gl"; f = p "/floor"
      printf "%-11s %9.1f %9.1f %9.1f %8.3f %9.3f %9.3f %9.3f\n", p, median(value[c, "fps"]),
             median(value[g, "fps"]), median(value[f, "fps"]), median(value[g, "fps"]) / median(value[f, "fps"]),
             median(value[c, "cpu_ms_per_frame"]), median(value[g, "cpu_ms_per_frame"]),
             median(value[f, "cpu_ms_per_frame"])
    }
    if (!pixman_only) printf "\n"
    printf "%-11s %9s %9s %10s\n", "program", "cpu ms", "pixman ms", "pixman/cpu"
    for (k = 1; k <= count; ++k) {
      p = order[k]; c = median(value[p ":cpu", "cpu_ms_per_frame"]); x = median(value[p "/pixman", "cpu_ms_per_frame"])
      printf "%-11s %9.3f %9.3f %10.2f\n", p, c, x, x / c
    }
    printf "medians of %d runs of each; ms are CPU time per frame, all threads\n", rounds
  }' "$results"
