#!/usr/bin/env bash
# Installs the Debian packages that a command needs (where they are missing), then configures
# and builds the desktop build through the CMake preset `release` (the browser build through
# the preset `web` for `./setup.sh web`).
#   ./setup.sh run    building and running a desktop demo (run.sh)
#   ./setup.sh test   everything the test suite needs as well: X servers, window managers,
#                     clang and its sanitizers, the package's checkers, emscripten and
#                     Chromium (test.sh)
#   ./setup.sh web    the browser build and a browser (web.sh)
#   ./setup.sh windows  the Windows build (preset `windows`), cross-built with mingw-w64, and
#                     wine with a desktop to run it on
#   ./setup.sh arm64  the cross build for 64-bit Arm (preset `arm64`): the cross toolchain, the
#                     desktop build's libraries for arm64, and qemu-user to run its programs here
set -euo pipefail
cd "$(dirname "$0")"

run_packages=(
  cmake g++ make pkg-config
  python3  # the build's test definitions look for it
  libsdl2-dev libsdl2-image-dev libepoxy-dev libgtest-dev libx11-dev
  libxrandr-dev  # the guard that gives the X desktop its mode back (media/sdl/guard/)
  libstb-dev  # stb_image_write, the tools' PNG writer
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
  # More tiling window managers that never minimise, each placing the window it no longer shows
  # full screen its own way: dwm tiles it under its bar, bspwm floats it over the other window.
  dwm bspwm
  # A tiling window manager that ignores the full-screen request: the window stays a tile, a
  # little smaller than the picture.
  xmonad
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
windows_packages=(
  cmake make python3
  g++-mingw-w64-x86-64-posix  # the cross compiler, with the POSIX threads that std::thread needs
  python3-glad  # generates the GL loader for WGL
  libstb-dev googletest  # the PNG writer, and GoogleTest's sources, built for Windows
  wine wine64  # runs the programs and tests
  xvfb openbox xserver-xorg-core xserver-xorg-video-dummy xauth xdotool x11-xserver-utils x11-utils x11-apps xterm
)
# The cross build links what the desktop build links, in the :arm64 packages; installing them
# brings this machine's packages of the same libraries up to the same version.
arm64_packages=(
  cmake make pkg-config dpkg-dev
  crossbuild-essential-arm64
  qemu-user-static  # runs the arm64 programs and tests here
)
for package in "${run_packages[@]}"; do
  case "$package" in lib*) arm64_packages+=("$package:arm64") ;; esac
done

case "${1:-run}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}" "${web_packages[@]}" "${windows_packages[@]}") ;;
  web) packages=("${web_packages[@]}") ;;
  windows) packages=("${windows_packages[@]}") ;;
  arm64) packages=("${arm64_packages[@]}") ;;
  *) echo "usage: setup.sh [run|test|web|windows|arm64]" >&2; exit 2 ;;
esac

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

if command -v dpkg-query >/dev/null 2>&1; then
  missing=()
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
  done
  if ((${#missing[@]})); then
    if [ "${1:-run}" = arm64 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
      "${sudo[@]}" dpkg --add-architecture arm64
    fi
    echo "Installing ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
else
  echo "Not a Debian system: make sure CMake 3.25+, a C++20 compiler, pkg-config, SDL2, SDL2_image," \
       "libepoxy, GoogleTest, Google Benchmark and an OpenGL 3.3 or ES 3.0 driver are installed;" \
       "for the browser build emscripten (its toolchain file in /usr/share/emscripten), and Chromium for its tests." >&2
fi

# Tests that start another arm64 program (moire-capture, GoogleTest's death tests) need the
# kernel to hand it to qemu by itself: binfmt_misc, which takes root.
binfmt=/proc/sys/fs/binfmt_misc
if [ "${1:-run}" = arm64 ] && [ ! -e "$binfmt/qemu-aarch64" ]; then
  { [ -e "$binfmt/register" ] || "${sudo[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"; } &&
    "${sudo[@]}" sh -c "cat /usr/lib/binfmt.d/qemu-aarch64.conf > $binfmt/register" ||
    echo "Cannot register qemu-aarch64 with binfmt_misc: the tests that start another arm64" \
         "program will fail" >&2
fi

preset=release
case "${1:-run}" in web | windows | arm64) preset=$1 ;; esac
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel
