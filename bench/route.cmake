# Route rewrites and the route scanner over a mail area of 10,000 messages, beside sed -i.
add_executable(route_bench ${CMAKE_CURRENT_SOURCE_DIR}/route_bench.cpp)
target_link_libraries(route_bench quillfen_core benchmark::benchmark)
