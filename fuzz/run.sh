#!/usr/bin/env bash
# Builds the media layer's fuzzer (CMake preset fuzz) and runs it for SECONDS (60 unless given)
# from the corpus in fuzz/corpus/, adding to it what it finds: half the time on each renderer,
# GL and then the CPU's, replaying the corpus first each time. A finding stops it with the input written as crash-*, leak-* or oom-* in the
# working directory. Before committing new corpus files, merge them into a fresh directory with
# -merge=1, which keeps only those that add coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel
export SDL_VIDEODRIVER=offscreen
# As in the sanitize test preset: Mesa's driver stays mapped, and libdbus's tables are not ours.
export LD_PRELOAD=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
# The media layer says on stderr why each refused screen mode is refused: thousands of lines.
for renderer in gl cpu; do
  MOIRE_RENDERER=$renderer build-fuzz/bin/media_fuzzer -max_total_time="$(((seconds + 1) / 2))" \
    -max_len=512 -len_control=20 fuzz/corpus 2> >(grep -v '^cannot open the display: ' >&2)
done
