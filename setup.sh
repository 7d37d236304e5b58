#!/usr/bin/env bash
# Installs the Debian packages that a command needs (where they are missing), then configures
# and builds its CMake preset.
usage() {
  cat <<'EOF'
usage: ./setup.sh [run|test|web|windows|arm64]
Installs the Debian packages that the command needs where they are missing (as root, or through
sudo), then configures and builds its CMake preset, one compiler a core.
  run      building and running a desktop demo, as ./run.sh does (the default; preset release)
  test     everything the test suite needs as well, as ./test.sh does: X servers, window
           managers, clang and its sanitizers, the package's checkers, emscripten and Chromium,
           mingw-w64 and wine (preset release)
  web      the browser build and a browser, as ./web.sh does (preset web)
  windows  the Windows build, cross-built with mingw-w64, and wine with a desktop to run it on
           (preset windows)
  arm64    the cross build for 64-bit Arm: the cross toolchain, the desktop build's libraries
           for arm64 (with dpkg's arm64 architecture added), and qemu-user to run its programs
           here, registered with the kernel's binfmt_misc (preset arm64)
EOF
}
set -euo pipefail
cd "$(dirname "$0")"

run_packages=(
  cmake g++ make pkg-config
  python3  # the build's test definitions look for it
  libsdl2-dev libsdl2-image-dev libepoxy-dev libgtest-dev libx11-dev
  libxrandr-dev  # the guard that gives the X desktop its mode back (media/sdl/guard/)
  libstb-dev  # stb_image_write, the tools' PNG writer
  libwayland-dev libegl-dev  # the Wayland platform (media/wayland/): libwayland-client, wayland-egl, EGL's headers
  wayland-protocols  # the protocols that platform speaks beyond the core: xdg-shell, viewporter, fractional scale
  libbenchmark-dev  # the benchmarks in bench/
  libpixman-1-dev  # the benchmarks' pixman peer, the CPU renderer measured against pixman
  dpkg-dev  # dpkg-shlibdeps, which gives the Debian package its dependencies
  file  # CPack's Debian generator finds the programs to give dpkg-shlibdeps with it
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
  # GNOME's compositor, nested in Xvfb, which offers no relative pointers.
  mutter
  # The screensaver daemon that starts the demos as its hacks, and sway's idle daemon, which
  # starts one as a saver.
  xscreensaver swayidle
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
  cmake make pkg-config
  dpkg-dev file  # the package's dependencies, as above
  crossbuild-essential-arm64
  wayland-protocols  # the Wayland platform's protocols, the same files for every architecture
  qemu-user-static  # runs the arm64 programs and tests here
)
for package in "${run_packages[@]}"; do
  case "$package" in lib*) arm64_packages+=("$package:arm64") ;; esac
done

command=${1:-run}
case "$#:$command" in
  1:-h | 1:--help) usage; exit 0 ;;
  [01]:run) packages=("${run_packages[@]}") ;;
  1:test) packages=("${run_packages[@]}" "${test_packages[@]}" "${web_packages[@]}" "${windows_packages[@]}") ;;
  1:web) packages=("${web_packages[@]}") ;;
  1:windows) packages=("${windows_packages[@]}") ;;
  1:arm64) packages=("${arm64_packages[@]}") ;;
  *) echo "usage: ./setup.sh [run|test|web|windows|arm64] (--help says more)" >&2; exit 2 ;;
esac

# Root's commands run directly as root, and otherwise through sudo where there is one.
sudo=()
no_root=
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else no_root="run it as root, or install sudo"; fi
fi

if command -v dpkg-query >/dev/null 2>&1; then
  missing=()
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
  done
  if ((${#missing[@]})); then
    if [ -n "$no_root" ]; then
      echo "setup.sh: installing the missing packages (${missing[*]}) takes root: $no_root" >&2
      exit 1
    fi
    if [ "$command" = arm64 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
      "${sudo[@]}" dpkg --add-architecture arm64
    fi
    echo "Installing ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
else
  echo "Not a Debian system: make sure CMake 3.25+, a C++20 compiler, pkg-config, SDL2, SDL2_image," \
       "libepoxy, GoogleTest, Google Benchmark, pixman and an OpenGL 3.3 or ES 3.0 driver are installed;" \
       "for the browser build emscripten (its toolchain file in /usr/share/emscripten), and Chromium for its tests." >&2
fi

# Tests that start another arm64 program (moire-capture, GoogleTest's death tests) need the
# kernel to hand it to qemu by itself: binfmt_misc, which takes root. The kernel may hold the
# entry already while binfmt_misc is not mounted here: it shows once mounted.
binfmt=/proc/sys/fs/binfmt_misc
if [ "$command" = arm64 ] && [ ! -e "$binfmt/qemu-aarch64" ]; then
  [ -z "$no_root" ] &&
    { [ -e "$binfmt/register" ] || "${sudo[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"; } &&
    { [ -e "$binfmt/qemu-aarch64" ] ||
      "${sudo[@]}" sh -c "cat /usr/lib/binfmt.d/qemu-aarch64.conf > $binfmt/register"; } ||
    echo "Cannot register qemu-aarch64 with binfmt_misc${no_root:+ ($no_root)}: the tests that" \
         "start another arm64 program will fail" >&2
fi

preset=release
case "$command" in web | windows | arm64) preset=$command ;; esac
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel "$(nproc)"
