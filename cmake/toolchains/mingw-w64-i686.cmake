# Cross build for Windows (i686) with Debian's MinGW-w64: the 32-bit check tools/windows/test.sh compiles.
set(NETAPORON_MINGW_CPU i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
