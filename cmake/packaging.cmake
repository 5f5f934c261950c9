# What `cmake --install` puts under the prefix and what `cpack -G DEB` packs: quillfen, the four
# archivers beside it in bin (quillfen looks for them in its own folder first), their manuals,
# and in the documentation folder the README, the changelog, the copyright and the examples of
# running it on a schedule.
include(GNUInstallDirs)
set(QF_PROGRAMS quillfen pkzip pkunzip pkarc pkxarc)
install(TARGETS ${QF_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compilers' notes that the programs never
# read, as Debian strips its own programs.
foreach(program IN LISTS QF_PROGRAMS)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                      RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"${program} could not be stripped\")
      endif()
    endif()")
endforeach()

# Manual pages and the changelog go in compressed, as Debian has them; man reads them so under
# any prefix.
find_program(QF_GZIP gzip REQUIRED)
set(qf_compressed)
function(qf_compress source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${QF_GZIP} -DIN=${source} -DOUT=${output}
            -P ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
    DEPENDS ${source} ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
    COMMENT "Compressing ${source}" VERBATIM)
  set(qf_compressed ${qf_compressed} ${output} PARENT_SCOPE)
endfunction()
set(QF_MANUAL_PAGES ${QF_PROGRAMS})
foreach(page IN LISTS QF_MANUAL_PAGES)
  qf_compress(${CMAKE_SOURCE_DIR}/doc/${page}.1 ${CMAKE_BINARY_DIR}/doc/${page}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/doc/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
qf_compress(${CMAKE_SOURCE_DIR}/doc/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${qf_compressed})

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/doc/copyright
              ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/examples/quillfen.service
              ${CMAKE_SOURCE_DIR}/doc/examples/quillfen.timer
              ${CMAKE_SOURCE_DIR}/doc/examples/quillfen.crontab
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The maintainer named in the package, with the address where a sysop reports a fault; a build
# for a site of its own names its own.
set(QF_PACKAGE_MAINTAINER "Quillfen maintainers <maintainers@quillfen.invalid>" CACHE STRING
    "Maintainer named in the package: name <e-mail address>")

set(CPACK_PACKAGE_NAME quillfen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QF_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "route, check and trap the outgoing mail bags of a bulletin-board system")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillfen unpacks every ZIP or ARC mail bag in the BBS's MAILOUT folder,
brings the route line of every message up to date, traps bags whose messages
travel in a loop and tells the sysop in the host's message base. It comes with
the four archiver programs it runs.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs go in without their symbols, as Debian's do.
set(CPACK_STRIP_FILES ON)
# The dependencies are read off the programs themselves (the C and C++ runtimes, zlib, a shared
# libzip when the packaged one was used, the sanitizer runtimes in a test build).
find_program(QF_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QF_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found (package dpkg-dev): the package names fixed dependencies")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, zlib1g, libzip4")
endif()
include(CPack)
