# What the archiver programs share: DOS names and patterns, the names in a folder and on a
# command line, Linux paths, whole-file reads, temporaries and writes that reach the disk whole,
# the answers to --help and --version.
add_library(archiver_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/archive_versions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_reads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_writes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/member_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_usage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wildcard_listing.cpp)
# --version names the release.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/program_usage.cpp PROPERTIES
  COMPILE_DEFINITIONS QF_VERSION="${PROJECT_VERSION}")
# The name rules and DOS dates come from the drive of the mail program.
target_link_libraries(archiver_support PUBLIC quillfen_core)
