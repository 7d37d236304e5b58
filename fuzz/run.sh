#!/usr/bin/env bash
# Builds the media layer's fuzzer (CMake preset fuzz) and runs it for SECONDS (60 unless given)
# from the corpus in fuzz/corpus/, adding to it what it finds: half the time on each renderer,
# GL and the CPU's (side by side where there is more than one core), each replaying the corpus
# first. A finding stops it with the input written as crash-*, leak-* or oom-* in the working
# directory. Before committing new corpus files, merge them into a fresh directory with
# -merge=1, which keeps only those that add coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: fuzz/run.sh [SECONDS]"
case "$#:${1-}" in
  1:-h | 1:--help)
    cat <<END
$usage
Builds the media layer's fuzzer (preset fuzz) and runs it for SECONDS, 60 unless given, half the
time on each renderer, from the corpus in fuzz/corpus/ and adding to it what it finds. A finding
stops it with the input written as crash-*, leak-* or oom-* in the working directory.
END
    exit 0 ;;
  0:) seconds=60 ;;
  1:*) seconds=$1 ;;
  *) echo "$usage (one argument at most)" >&2; exit 2 ;;
esac
if ! [[ $seconds =~ ^[0-9]{1,9}$ ]] || ((10#$seconds < 1)); then
  echo "$usage: SECONDS must be a whole number of at least 1, not '$seconds'" >&2
  exit 2
fi
seconds=$((10#$seconds))
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$(nproc)"
export SDL_VIDEODRIVER=offscreen
# As in the sanitize test preset: Mesa's driver stays mapped, and libdbus's tables are not ours.
export LD_PRELOAD=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
# The media layer says on stderr why each refused screen mode is refused: thousands of lines.
# The replay of the whole corpus alone takes GL longer than half a minute. Each line of a run
# says whose it is.
fuzz() {
  MOIRE_RENDERER=$1 build-fuzz/bin/media_fuzzer -max_total_time="$(((seconds + 1) / 2))" \
    -max_len=512 -len_control=20 fuzz/corpus 2>&1 | { grep -v '^cannot open the display: ' || true; } |
    sed "s/^/$1: /"
}
status=0
if (($(nproc) > 1)); then
  fuzz gl &
  gl=$!
  fuzz cpu || status=$?
  wait "$gl" || status=$?
else
  fuzz gl || status=$?
  fuzz cpu || status=$?
fi
exit "$status"
