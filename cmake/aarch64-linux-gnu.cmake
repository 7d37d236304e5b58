# 64-bit Arm Linux (Raspberry Pi 4 and 5, boards with Mali GPUs), cross-built with Debian's
# multiarch toolchain (crossbuild-essential-arm64) against the :arm64 packages of the libraries.
# Its programs run here under qemu-user: ctest puts the emulator in front of every test.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The :arm64 packages' .pc files, not this machine's.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
