# What the archiver programs share: DOS names and patterns, host file helpers.
add_library(archiver_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dos_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_files.cpp)
