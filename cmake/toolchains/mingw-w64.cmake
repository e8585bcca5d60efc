# What every Windows cross build shares: Debian's MinGW-w64 (posix threads flavour), static runtime. The
# toolchain file of each CPU (mingw-w64-x86_64.cmake, mingw-w64-i686.cmake) names it and includes this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${NETAPORON_MINGW_CPU})
set(CMAKE_C_COMPILER ${NETAPORON_MINGW_CPU}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${NETAPORON_MINGW_CPU}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${NETAPORON_MINGW_CPU}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${NETAPORON_MINGW_CPU}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One executable with no DLLs beside it: the C, C++ and threads runtimes are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
