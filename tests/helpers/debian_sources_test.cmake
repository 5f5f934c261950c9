# Checks the private deb-src list made from an apt configuration in both formats: one-line entries
# keep their options, deb822 stanzas keep their keyring, and only this release's suites are taken.
#   cmake -DSOURCE_DIR=<repository> -DWORK=<scratch folder> -P debian_sources_test.cmake
include(${SOURCE_DIR}/cmake/debian_sources.cmake)

set(etc ${WORK}/etc)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${etc}/sources.list.d ${WORK}/parts)
file(WRITE ${etc}/sources.list
"# the main archive
deb file:/srv/mirror/debian bookworm main contrib
deb [arch=amd64 signed-by=/usr/share/keyrings/x.gpg] file:/srv/mirror/security bookworm-security main
deb-src file:/srv/mirror/debian bookworm main
deb file:/srv/third/apt nodistro main
")
file(WRITE ${etc}/sources.list.d/extra.list "deb file:/srv/mirror/debian bookworm-backports main\n")
file(WRITE ${etc}/sources.list.d/debian.sources
"Types: deb
URIs: file:/srv/mirror/debian
Suites: bookworm bookworm-updates trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
URIs: file:/srv/mirror/old
Suites: bookworm
Components: main
Enabled: no

types: deb
URIs: file:/srv/third/node
Suites: nodistro
Components: main
")
file(WRITE ${etc}/sources.list.d/ignored.list.disabled "deb file:/srv/mirror/ignored bookworm main\n")

qf_write_deb_src_list(${etc} bookworm ${WORK}/sources.list ${WORK}/parts made)
file(READ ${WORK}/sources.list lines)
file(READ ${WORK}/parts/debian.sources stanzas)

set(want_lines
"deb-src file:/srv/mirror/debian bookworm main contrib
deb-src [arch=amd64 signed-by=/usr/share/keyrings/x.gpg] file:/srv/mirror/security bookworm-security main
deb-src file:/srv/mirror/debian bookworm-backports main
")
set(want_stanzas
"Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

")
if(NOT made OR NOT lines STREQUAL want_lines OR NOT stanzas STREQUAL want_stanzas)
  message(FATAL_ERROR "unexpected deb-src list (made: ${made})\n--- one-line:\n${lines}--- deb822:\n${stanzas}")
endif()

# A configuration without a Debian entry makes nothing.
file(REMOVE_RECURSE ${etc})
file(MAKE_DIRECTORY ${etc}/sources.list.d)
file(WRITE ${etc}/sources.list "deb file:/srv/third/apt nodistro main\n")
qf_write_deb_src_list(${etc} bookworm ${WORK}/sources.list ${WORK}/parts made)
if(made)
  message(FATAL_ERROR "a list was made from third-party entries only")
endif()
file(REMOVE_RECURSE ${WORK})
