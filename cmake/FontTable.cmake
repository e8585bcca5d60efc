# The kit's font table: Unifont's glyphs for every Shift-JIS code, converted at build time by fontgen and
# compiled into the program. fontgen runs on the build machine, so a cross build compiles it with the
# build machine's own compiler (or takes NETAPORON_FONTGEN, an existing converter).
set(UNIFONT_HEX /usr/share/unifont/unifont_jp.hex CACHE FILEPATH "Unifont's Japanese glyphs (.hex)")
set(NETAPORON_FONTGEN "" CACHE FILEPATH "A fontgen built for the build machine (cross builds)")
set(FONT_TABLE ${CMAKE_BINARY_DIR}/generated/font_table.cpp)
set(FONTGEN_SOURCE ${CMAKE_SOURCE_DIR}/tools/fontgen/fontgen.cpp)

if(NOT CMAKE_CROSSCOMPILING)
  add_executable(fontgen ${FONTGEN_SOURCE})
  set(FONTGEN_COMMAND $<TARGET_FILE:fontgen>)
  set(FONTGEN_DEPENDS fontgen)
elseif(NETAPORON_FONTGEN)
  set(FONTGEN_COMMAND ${NETAPORON_FONTGEN})
  set(FONTGEN_DEPENDS ${NETAPORON_FONTGEN})
else()
  find_program(HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(FONTGEN_COMMAND ${CMAKE_BINARY_DIR}/host/fontgen)
  add_custom_command(OUTPUT ${FONTGEN_COMMAND}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND ${HOST_CXX} -std=c++20 -O2 ${FONTGEN_SOURCE} -o ${FONTGEN_COMMAND}
    DEPENDS ${FONTGEN_SOURCE} ${CMAKE_SOURCE_DIR}/src/kit/sjis.h
    COMMENT "Building fontgen for the build machine")
  set(FONTGEN_DEPENDS ${FONTGEN_COMMAND})
endif()

add_custom_command(OUTPUT ${FONT_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${FONTGEN_COMMAND} ${UNIFONT_HEX} ${FONT_TABLE}
  DEPENDS ${FONTGEN_DEPENDS} ${UNIFONT_HEX}
  COMMENT "Converting Unifont glyphs to the kit's font table")
