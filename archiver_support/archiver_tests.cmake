# Tests of what all four archiver programs share: how they write and what they extract.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
add_executable(archiver_tests
  ${CMAKE_CURRENT_LIST_DIR}/archive_versions_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extraction_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_writes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start_up_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_files_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/fixtures/arc_test_util.cpp)
target_link_libraries(archiver_tests arc_codec GTest::gtest GTest::gtest_main)
target_compile_definitions(archiver_tests PRIVATE QF_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
if(QF_SANITIZE)
  target_compile_definitions(archiver_tests PRIVATE QF_SANITIZED=1)
endif()
add_dependencies(archiver_tests pkzip pkunzip pkarc pkxarc)
gtest_discover_tests(archiver_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
