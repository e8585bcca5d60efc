# Cross build for Windows (x86_64) with Debian's MinGW-w64: the game players download.
set(NETAPORON_MINGW_CPU x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Test programs run under wine64 in a prefix inside the build folder (tests/windows/wine.sh). It is for
# console programs run without a display; the tests that show windows keep a prefix of their own, since
# a prefix's desktop process started without a display leaves no later window able to appear.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/wine.sh;${CMAKE_BINARY_DIR}/wine-console;run")
endif()
