#!/usr/bin/env bash
# Runs every demo's frame loop and its floor side by side, interleaved so that whatever else
# the machine does falls on both alike, and prints the medians and the ratio of frame rates.
#   bench/compare.sh [BUILD_DIR]   (default build/, which ./setup.sh makes)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
frames=3000
rounds=5
programs=(blend_pair blend_quad blend_trio keyed_mono keyed_pair)

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((round = 1; round <= rounds; ++round)); do
  for program in "${programs[@]}"; do
    "$build/bin/frame_bench" "$program" "$frames" >>"$results"
    "$build/bin/frame_bench" --floor "$program" "$frames" >>"$results"
  done
done

# One line per run: NAME frames=N wall_s=W fps=F cpu_ms_per_frame=C paint_ms=P
awk -v rounds="$rounds" '
  function median(list,   n, i, j, v, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; ++i)
      for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  {
    for (i = 2; i <= NF; ++i) { split($i, kv, "="); value[$1, kv[1]] = value[$1, kv[1]] " " kv[2] }
    if (!($1 in seen)) { seen[$1] = 1; if ($1 !~ /\/floor$/) order[++count] = $1 }
  }
  END {
    printf "%-11s %9s %9s %6s %13s %13s %9s\n", "program", "fps", "floor", "ratio", "cpu_ms/frame", "floor cpu_ms", "paint_ms"
    for (k = 1; k <= count; ++k) {
      p = order[k]; f = p "/floor"
      fps = median(value[p, "fps"]); floor_fps = median(value[f, "fps"])
      printf "%-11s %9.1f %9.1f %6.3f %13.3f %13.3f %9.1f\n", p, fps, floor_fps, fps / floor_fps,
             median(value[p, "cpu_ms_per_frame"]), median(value[f, "cpu_ms_per_frame"]),
             median(value[p, "paint_ms"])
    }
    printf "medians of %d runs of each\n", rounds
  }' "$results"
