# Everything built for Windows (the shared kit and the game included) is built the same way wherever the
# sources and the build folder lie: their paths are rewritten in what the compiler writes (__FILE__ in
# asserts and log lines, debug information), so no folder of the machine that built the game ends up in
# the program, and the linker writes no time stamp. Two builds of the same sources in two folders give
# the same bytes. GCC tries the last matching map first: the build folder (often inside the sources) last.
# (Compilers only: windres takes no such option.)
add_compile_options(
  $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>
  $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>)
add_link_options(-Wl,--no-insert-timestamp)
