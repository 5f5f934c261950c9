# What `cmake --install` puts under the prefix and what `cpack -G DEB` packs: quillfen, the four
# archivers beside it in bin (quillfen looks for them in its own folder first) and the manual.
include(GNUInstallDirs)
install(TARGETS quillfen pkzip pkunzip pkarc pkxarc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/quillfen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(QF_PACKAGE_CONTACT "Quillfen maintainers" CACHE STRING "Maintainer named in the package")

set(CPACK_PACKAGE_NAME quillfen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QF_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "route, check and trap the outgoing mail bags of a bulletin-board system")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillfen unpacks every ZIP or ARC mail bag in the BBS's MAILOUT folder, brings the route line
of every message up to date, traps bags whose messages travel in a loop and tells the sysop
in the host's message base. It comes with the four archiver programs it runs.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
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
