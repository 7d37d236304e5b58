#!/usr/bin/env bash
# Remakes the pictures in docs/pictures/: a still of frame 101 of every demo, made by
# moire-capture, with its thumbnail at half size (DEMO-320.png, for the site's index), and an
# animated preview of keyed_mono's first 120 frames at half size, made from moire-capture's
# frames by ImageMagick. Builds moire-capture first, through the CMake preset
# (./setup.sh) unless a build directory is named.
#   tools/pictures.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: tools/pictures.sh [BUILD_DIR]"
case "$#:${1-}" in
  1:-h | 1:--help)
    cat <<END
$usage
Remakes the pictures in docs/pictures/: frame 101 of every demo with its half-size thumbnail,
and keyed_mono's first 120 frames as an animated preview at half size, with moire-capture and
ImageMagick. moire-capture is built in BUILD_DIR, or by ./setup.sh run in build/ unless given.
END
    exit 0 ;;
  1:-*) echo "$usage (no option '$1')" >&2; exit 2 ;;
  [01]:*) ;;
  *) echo "$usage (one argument at most)" >&2; exit 2 ;;
esac

mapfile -t programs <demos.txt
still_frame=101
preview=keyed_mono
preview_frames=120
preview_delay=2  # hundredths of a second a frame, the nearest that GIF has to the demos' 60 Hz
preview_limit=$((2 * 1024 * 1024))
thumbnail=320x240
out=docs/pictures

# ImageMagick 7's magick or version 6's convert, checked to be ImageMagick's: another program
# named convert may come first on the PATH.
find_imagemagick() {
  local candidate path
  for candidate in magick /usr/bin/convert convert-im6.q16 convert; do
    path=$(command -v "$candidate") || continue
    if timeout 10 "$path" -version 2>/dev/null | grep -q ImageMagick; then
      echo "$path"
      return
    fi
  done
  echo "pictures: ImageMagick is needed for the thumbnails and the preview (Debian: apt-get install imagemagick)" >&2
  exit 1
}
imagemagick=$(find_imagemagick)

if (($#)); then
  build=$1
  cmake --build "$build" --target moire-capture
else
  ./setup.sh run
  build=build
fi

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
mkdir -p "$out"
for program in "${programs[@]}"; do
  "$build/bin/moire-capture" "$program" "$still_frame" "$still_frame" "$frames"
  mv "$frames/$(printf '%s-%06d.png' "$program" "$still_frame")" "$out/$program.png"
  # The triangle filter averages each thumbnail pixel's neighbourhood, so thin rings blend into
  # their colours where point sampling would break them into stair steps.
  "$imagemagick" "$out/$program.png" -filter Triangle -resize "$thumbnail" -strip "$out/$program-320.png"
done

"$build/bin/moire-capture" "$preview" 1 "$preview_frames" "$frames"
# Point sampling keeps the demo's own colours, so the palette stays small.
"$imagemagick" -delay "$preview_delay" -loop 0 "$frames/$preview"-*.png -sample 50% \
  -layers Optimize "$out/$preview.gif"
size=$(stat -c %s "$out/$preview.gif")
if ((size >= preview_limit)); then
  echo "pictures: $out/$preview.gif is $size bytes, more than a README should carry" >&2
  exit 1
fi
ls -l "$out"
