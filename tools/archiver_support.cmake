# What the archiver programs share: DOS names and patterns, host file helpers.
add_library(archiver_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dos_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/member_file.cpp)
# The name rules and DOS dates come from the drive of the mail program.
target_link_libraries(archiver_support PUBLIC quillfen_core)
