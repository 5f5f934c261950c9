# The ZIP pair, pkzip and pkunzip, on libzip. They share the 8.3 name and pattern rules and the
# DOS date conversion with the drive of quillfen_core, so that the programs and the mail program
# agree on which names exist.
# libzip itself comes from libzip.cmake (QF_LIBZIP).

add_library(zip_tools_common STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/zip_common.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/zip_deflate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/zip_listing.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/zip_reading.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/zip_rewrite.cpp)
target_link_libraries(zip_tools_common PUBLIC archiver_support quillfen_core ${QF_LIBZIP} ZLIB::ZLIB)

add_executable(pkzip ${CMAKE_CURRENT_SOURCE_DIR}/pkzip.cpp)
target_link_libraries(pkzip zip_tools_common)
add_executable(pkunzip ${CMAKE_CURRENT_SOURCE_DIR}/pkunzip.cpp)
target_link_libraries(pkunzip zip_tools_common)
qf_link_for_quick_start(pkzip)
qf_link_for_quick_start(pkunzip)

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB zip_tool_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/zip_*_test.cpp)
if(zip_tool_tests)
  add_executable(zip_tools_tests ${zip_tool_tests})
  target_link_libraries(zip_tools_tests GTest::gtest GTest::gtest_main)
  target_compile_definitions(zip_tools_tests PRIVATE QF_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  add_dependencies(zip_tools_tests pkzip pkunzip)
  gtest_discover_tests(zip_tools_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endif()
