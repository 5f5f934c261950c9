# The ZIP programs beside Info-ZIP zip and unzip: list, unpack and repack of 100 bags.
add_executable(archivers_bench ${CMAKE_CURRENT_SOURCE_DIR}/archivers_bench.cpp)
target_link_libraries(archivers_bench benchmark::benchmark)
target_compile_definitions(archivers_bench PRIVATE QF_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(archivers_bench pkzip pkunzip)
