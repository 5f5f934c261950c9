# pkarc beside Debian's arc: archive sizes on the same files, and the move of a bag of messages.
find_package(ZLIB REQUIRED)
add_executable(arc_bench ${CMAKE_CURRENT_SOURCE_DIR}/arc_bench.cpp)
target_link_libraries(arc_bench benchmark::benchmark ZLIB::ZLIB)
target_compile_definitions(arc_bench PRIVATE QF_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(arc_bench pkarc)
