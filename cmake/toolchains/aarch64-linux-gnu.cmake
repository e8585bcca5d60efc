# Cross build for 64-bit ARM Linux (Debian's arm64: Raspberry Pi OS, the Linux container of ARM
# Chromebooks) with Debian's cross compiler (crossbuild-essential-arm64). The libraries are Debian's own
# arm64 packages installed beside the build machine's (multiarch, /usr/lib/aarch64-linux-gnu), which the
# cross compiler searches by itself: no sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# pkgconf's arm64 personality: the arm64 .pc files only, with their multiarch paths.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the arm64 libraries")
# Programs built here run on this machine under qemu-user (tests through CTest, the package's smoke run).
# No binfmt handler is needed: the arm64 loader and libraries are the multiarch packages'
# (/lib/ld-linux-aarch64.so.1 from libc6:arm64), found at their usual paths.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
endif()
