# A second run over unchanged top-level bags: what a bag costs when the ledger says "No Change",
# at 500 and at 2,000 bags.
add_executable(second_run_bench ${CMAKE_CURRENT_SOURCE_DIR}/second_run_bench.cpp)
target_link_libraries(second_run_bench benchmark::benchmark)
target_compile_definitions(second_run_bench PRIVATE QF_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(second_run_bench quillfen pkzip pkunzip)
