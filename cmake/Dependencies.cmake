# The third-party decoders the shared kit is built on, as imported targets:
#   deps::stb     stb_image (PNG), header-only, from Debian's libstb-dev
#   deps::jpeg    libjpeg-turbo
#   deps::mpg123  libmpg123
#   deps::vorbis  libvorbisfile with libvorbis and libogg
#   deps::samplerate  libsamplerate, the mixer's resampler
# Native Linux builds take Debian's -dev packages. A cross build passes NETAPORON_DEPS_PREFIX, a prefix
# (include/, lib/) its platform script built from Debian's source packages, and NETAPORON_STB_DIR, a
# folder holding a link "stb" to the stb headers (a cross sysroot hides /usr/include).
set(NETAPORON_DEPS_PREFIX "" CACHE PATH "Prefix holding the cross-built decoders (include/, lib/)")
set(NETAPORON_STB_DIR "" CACHE PATH "Folder holding stb/ (stb_image.h)")

add_library(deps::stb INTERFACE IMPORTED)
if(NETAPORON_STB_DIR)
  set_target_properties(deps::stb PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${NETAPORON_STB_DIR}")
elseif(NOT EXISTS /usr/include/stb/stb_image.h)
  message(FATAL_ERROR "stb headers missing: install libstb-dev (tools/setup.sh)")
endif()

if(NETAPORON_DEPS_PREFIX)
  foreach(lib jpeg mpg123 vorbisfile vorbis ogg samplerate)
    add_library(deps::${lib} STATIC IMPORTED)
    set_target_properties(deps::${lib} PROPERTIES
      IMPORTED_LOCATION "${NETAPORON_DEPS_PREFIX}/lib/lib${lib}.a"
      INTERFACE_INCLUDE_DIRECTORIES "${NETAPORON_DEPS_PREFIX}/include")
  endforeach()
  # libvorbisfile needs libvorbis, which needs libogg: linked in that order.
  set_target_properties(deps::vorbisfile PROPERTIES INTERFACE_LINK_LIBRARIES "deps::vorbis;deps::ogg")
  add_library(deps::vorbis_all INTERFACE IMPORTED)
  set_target_properties(deps::vorbis_all PROPERTIES INTERFACE_LINK_LIBRARIES deps::vorbisfile)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
  pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
  pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
  pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
  add_library(deps::jpeg INTERFACE IMPORTED)
  set_target_properties(deps::jpeg PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::JPEG)
  add_library(deps::mpg123 INTERFACE IMPORTED)
  set_target_properties(deps::mpg123 PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::MPG123)
  add_library(deps::vorbis_all INTERFACE IMPORTED)
  set_target_properties(deps::vorbis_all PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::VORBISFILE)
  add_library(deps::samplerate INTERFACE IMPORTED)
  set_target_properties(deps::samplerate PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::SAMPLERATE)
endif()
