# The ARC pair: the codec library, pkarc and pkxarc, and their tests.
add_library(arc_codec STATIC
  ${CMAKE_CURRENT_LIST_DIR}/arc_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arc_lzw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arc_lzw_encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arc_squeeze.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arc_squeeze_encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arc_stream.cpp)
target_link_libraries(arc_codec PUBLIC archiver_support)

add_executable(pkxarc ${CMAKE_CURRENT_LIST_DIR}/pkxarc.cpp)
target_link_libraries(pkxarc arc_codec)
qf_link_for_quick_start(pkxarc)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/pkarc.cpp)
  add_executable(pkarc ${CMAKE_CURRENT_LIST_DIR}/pkarc.cpp)
  target_link_libraries(pkarc arc_codec)
  qf_link_for_quick_start(pkarc)
endif()

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB arc_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/arc_*_test.cpp)
if(arc_test_sources)
  add_executable(arc_tools_tests ${arc_test_sources} ${CMAKE_CURRENT_LIST_DIR}/arc_test_util.cpp)
  target_link_libraries(arc_tools_tests arc_codec GTest::gtest GTest::gtest_main)
  target_compile_definitions(arc_tools_tests PRIVATE QF_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  foreach(prog pkarc pkxarc)
    if(TARGET ${prog})
      add_dependencies(arc_tools_tests ${prog})
    endif()
  endforeach()
  gtest_discover_tests(arc_tools_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endif()
