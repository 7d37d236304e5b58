#!/usr/bin/env bash
# Installs the Debian packages that a command needs (where they are missing), then configures
# and builds the desktop build through the CMake preset `release` (the browser build through
# the preset `web` for `./setup.sh web`).
#   ./setup.sh run    building and running a desktop demo (run.sh)
#   ./setup.sh test   everything the test suite needs as well: X servers, window managers,
#                     clang and its sanitizers, the package's checkers, emscripten and
#                     Chromium (test.sh)
#   ./setup.sh web    the browser build and a browser (web.sh)
set -euo pipefail
cd "$(dirname "$0")"

run_packages=(
  cmake g++ make pkg-config
  libsdl2-dev libsdl2-image-dev libepoxy-dev libgtest-dev libx11-dev
  libwayland-dev  # the CPU renderer's own shared-memory buffers on Wayland
  libbenchmark-dev  # the benchmarks in bench/
  dpkg-dev  # dpkg-shlibdeps, which gives the Debian package its dependencies
  libgl1-mesa-dri libegl-mesa0  # Mesa's OpenGL, software rendering included
)
test_packages=(
  # The end-to-end tests' desktops: a mode-switching X server, Xvfb, a window manager, another
  # application to switch to, and the tools that act on them from outside.
  xserver-xorg-core xserver-xorg-video-dummy xvfb xauth openbox xterm
  xdotool wmctrl x11-utils x11-xserver-utils x11-apps libxfixes3 python3
  # A tiling window manager, which never minimises a window: switching away leaves the demo's
  # window floating, and focus-follows-mouse may hand it the focus back.
  i3-wm
  # Native Wayland: weston, nested in Xvfb, with its screenshooter; netpbm's pngtopnm reads the
  # screenshots.
  weston netpbm
  # Wayland compositors that differ from weston: sway headless, with grim for screenshots and
  # wtype's virtual keyboard, and KWin's virtual back end in a D-Bus session of its own, with
  # weston-terminal (package weston) as the other window on both.
  sway grim wtype kwin-wayland dbus
  # The sanitizer and fuzzer builds: clang, its ASan, UBSan, LSan and libFuzzer runtimes, and
  # llvm-symbolizer for readable reports.
  clang-14 libclang-rt-14-dev llvm
  # The package test's checkers of the .deb, its menu entries and its AppStream metadata.
  lintian desktop-file-utils appstream
)
web_packages=(
  cmake make python3
  emscripten  # the demos as WebAssembly and WebGL 2
  chromium  # the browser that the web tests and benchmark drive headless
)

case "${1:-run}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}" "${web_packages[@]}") ;;
  web) packages=("${web_packages[@]}") ;;
  *) echo "usage: setup.sh [run|test|web]" >&2; exit 2 ;;
esac

if command -v dpkg-query >/dev/null 2>&1; then
  missing=()
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
  done
  if ((${#missing[@]})); then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
else
  echo "Not a Debian system: make sure CMake 3.25+, a C++20 compiler, pkg-config, SDL2, SDL2_image," \
       "libepoxy, GoogleTest, Google Benchmark and an OpenGL 3.3 driver are installed; for the" \
       "browser build emscripten (its toolchain file in /usr/share/emscripten), and Chromium for its tests." >&2
fi

preset=release
[ "${1:-run}" = web ] && preset=web
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel
