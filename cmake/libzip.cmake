# libzip for the ZIP pair, built as a static library from Debian's source of the packaged version.
#
# Debian's shared libzip is built with a crypto back end, so every start of pkzip or pkunzip would
# load and relocate libcrypto, which they never call; Quillfen starts an archiver for every bag,
# and that start-up alone costs as much as a whole listing. The same libzip source, built without
# crypto, bzip2 and xz, keeps the codec and drops the cost. It is built with the hardening of a
# Debian package, and links the system's shared zlib like the rest of the archivers, so zlib's
# security updates reach it.
#
# The source package is fetched by name with apt-get, from the Debian sources the system is already
# configured with, turned into deb-src entries in a private source list. apt runs with its state
# and cache in the build folder, so the system's apt configuration and lists are never changed,
# and checks the archive's signatures as always; the upstream tarball is then checked against its
# SHA-256 as well before anything of it is used. When it cannot be had (no network, no such
# version in the sources), the packaged shared library is used instead: slower to start, same
# results.
#
# The tarball is fetched once per machine and kept in QF_CACHE_DIR (by default
# ${XDG_CACHE_HOME:-~/.cache}/quillfen), with the finished build for each compiler, so that
# configuring another build folder goes neither to the network nor through libzip's build again;
# deleting that folder clears it. Several builds may configure at once: what goes into the cache is
# checked, then copied in under a temporary name and renamed into place, so a build either sees it
# whole or not at all.
option(QF_LIBZIP_FROM_SOURCE "Build libzip from Debian's source without crypto" ON)
if(DEFINED ENV{XDG_CACHE_HOME} AND IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
  set(qf_default_cache "$ENV{XDG_CACHE_HOME}/quillfen")
elseif(DEFINED ENV{HOME} AND IS_ABSOLUTE "$ENV{HOME}")
  set(qf_default_cache "$ENV{HOME}/.cache/quillfen")
else()
  set(qf_default_cache "")
endif()
set(QF_CACHE_DIR "${qf_default_cache}" CACHE PATH
    "Where the libzip source is kept between build folders (empty: in the build folder only)")

set(QF_LIBZIP_VERSION 1.7.3)
set(QF_LIBZIP_PACKAGE_VERSION ${QF_LIBZIP_VERSION}-1)
set(QF_LIBZIP_SHA256 a60473ffdb7b4260c08bfa19c2ccea0438edac11193c3afbbb1f17fbcf6c6132)
set(QF_LIBZIP_HOME ${CMAKE_BINARY_DIR}/_libzip)
set(QF_LIBZIP_PREFIX ${QF_LIBZIP_HOME}/install)

include(${CMAKE_CURRENT_LIST_DIR}/debian_sources.cmake)

# Fetches the upstream tarball of the source package into `archive`; TRUE in `result` when it came.
function(qf_fetch_libzip_source archive result)
  set(${result} FALSE PARENT_SCOPE)
  find_program(QF_APT_GET apt-get)
  if(NOT QF_APT_GET)
    message(WARNING "apt-get is not available to fetch the libzip source; using the packaged libzip")
    return()
  endif()
  set(apt ${QF_LIBZIP_HOME}/apt)
  file(REMOVE_RECURSE ${apt})
  file(MAKE_DIRECTORY ${apt}/sources.list.d ${apt}/state/lists/partial ${apt}/cache/archives/partial
       ${apt}/fetch)
  qf_debian_codename(codename)
  qf_write_deb_src_list(/etc/apt "${codename}" ${apt}/sources.list ${apt}/sources.list.d have_sources)
  if(NOT have_sources)
    message(WARNING "no Debian source is configured for apt; using the packaged libzip")
    return()
  endif()
  set(options
      -o Dir::Etc::SourceList=${apt}/sources.list
      -o Dir::Etc::SourceParts=${apt}/sources.list.d
      -o Dir::State=${apt}/state
      -o Dir::State::Lists=${apt}/state/lists
      -o Dir::Cache=${apt}/cache
      -o Dir::Cache::Archives=${apt}/cache/archives)
  # Indexes of sources apt cannot reach are reported and ignored; what counts is the fetch.
  execute_process(COMMAND ${QF_APT_GET} -q ${options} update
                  RESULT_VARIABLE updated OUTPUT_QUIET ERROR_VARIABLE update_errors TIMEOUT 300)
  execute_process(COMMAND ${QF_APT_GET} -q ${options} source --download-only
                          libzip=${QF_LIBZIP_PACKAGE_VERSION}
                  WORKING_DIRECTORY ${apt}/fetch
                  RESULT_VARIABLE fetched OUTPUT_QUIET ERROR_VARIABLE fetch_errors TIMEOUT 300)
  set(tarball ${apt}/fetch/libzip_${QF_LIBZIP_VERSION}.orig.tar.xz)
  if(NOT fetched EQUAL 0 OR NOT EXISTS ${tarball})
    string(STRIP "${update_errors}${fetch_errors}" errors)
    message(WARNING "the libzip ${QF_LIBZIP_PACKAGE_VERSION} source package could not be fetched "
                    "(${errors}); using the packaged libzip")
    return()
  endif()
  file(RENAME ${tarball} ${archive})
  file(REMOVE_RECURSE ${apt})
  set(${result} TRUE PARENT_SCOPE)
endfunction()

# TRUE in `result` when `file` holds the tarball with the expected SHA-256.
function(qf_is_libzip_source file result)
  set(${result} FALSE PARENT_SCOPE)
  if(EXISTS ${file})
    file(SHA256 ${file} got)
    if(got STREQUAL QF_LIBZIP_SHA256)
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Puts `what` (the checked tarball, or the folder of a finished libzip build) into the machine's
# cache as `cached`, whole or not at all: it is copied under a temporary name and renamed. When
# another build put it there first, that copy stays. A cache that cannot be written only costs the
# next build folder the work once more.
function(qf_keep_in_cache what cached)
  get_filename_component(dir ${cached} DIRECTORY)
  string(RANDOM LENGTH 8 tag)
  set(partial ${cached}.${tag}.partial)
  set(copy copy)
  if(IS_DIRECTORY ${what})
    set(copy copy_directory)
  endif()
  set(renamed 1)
  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory ${dir} RESULT_VARIABLE made
                  OUTPUT_QUIET ERROR_QUIET)
  if(made EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} -E ${copy} ${what} ${partial} RESULT_VARIABLE copied
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(made EQUAL 0 AND copied EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} -E rename ${partial} ${cached} RESULT_VARIABLE renamed
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(NOT renamed EQUAL 0)
    file(REMOVE_RECURSE ${partial})
    if(NOT EXISTS ${cached})
      message(STATUS "${cached} could not be written; the next build folder does this work again")
    endif()
  endif()
endfunction()

function(qf_build_libzip result)
  set(${result} FALSE PARENT_SCOPE)
  set(archive ${QF_LIBZIP_HOME}/libzip-${QF_LIBZIP_VERSION}.tar.xz)
  set(cached "")
  if(QF_CACHE_DIR)
    set(cached ${QF_CACHE_DIR}/libzip-${QF_LIBZIP_VERSION}.tar.xz)
  endif()
  set(in_cache FALSE)
  if(cached)
    qf_is_libzip_source(${cached} in_cache)
  endif()
  if(in_cache)
    message(STATUS "Using the libzip source kept in ${QF_CACHE_DIR}")
    set(archive ${cached})
  else()
    qf_is_libzip_source(${archive} have)
    if(NOT have)
      file(REMOVE ${archive})
      qf_fetch_libzip_source(${archive} fetched)
      if(NOT fetched)
        return()
      endif()
      qf_is_libzip_source(${archive} have)
      if(NOT have)
        message(WARNING "libzip source does not have the expected SHA-256; using the packaged libzip")
        return()
      endif()
    endif()
    if(cached)
      qf_keep_in_cache(${archive} ${cached})
    endif()
  endif()
  file(REMOVE_RECURSE ${QF_LIBZIP_HOME}/src ${QF_LIBZIP_HOME}/build)
  file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${QF_LIBZIP_HOME}/src)
  set(source ${QF_LIBZIP_HOME}/src/libzip-${QF_LIBZIP_VERSION})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${source} -B ${QF_LIBZIP_HOME}/build
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
            -DCMAKE_INSTALL_PREFIX=${QF_LIBZIP_PREFIX} -DCMAKE_INSTALL_LIBDIR=lib
            -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF
            "-DCMAKE_C_FLAGS=-fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2"
            -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF
            -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=OFF
            -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF
            -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    RESULT_VARIABLE configured OUTPUT_QUIET ERROR_QUIET)
  if(NOT configured EQUAL 0)
    message(WARNING "libzip source could not be configured; using the packaged libzip")
    return()
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${QF_LIBZIP_HOME}/build --target install -j 4
    RESULT_VARIABLE built OUTPUT_QUIET ERROR_QUIET)
  if(NOT built EQUAL 0)
    message(WARNING "libzip source could not be built; using the packaged libzip")
    return()
  endif()
  file(WRITE ${QF_LIBZIP_PREFIX}/.built ${QF_LIBZIP_KEY})
  set(${result} TRUE PARENT_SCOPE)
endfunction()

# TRUE in `result` when the folder `prefix` holds a finished build of this libzip by this compiler.
function(qf_is_libzip_build prefix result)
  set(${result} FALSE PARENT_SCOPE)
  if(EXISTS ${prefix}/.built AND EXISTS ${prefix}/lib/libzip.a)
    file(READ ${prefix}/.built stamp)
    if(stamp STREQUAL QF_LIBZIP_KEY)
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The shared zlib. Build folders configured when the archivers took zlib's static archive still
# have it in their cache; it is looked up again.
foreach(variable ZLIB_LIBRARY ZLIB_LIBRARY_RELEASE ZLIB_LIBRARY_DEBUG)
  if(${variable} MATCHES "\\.a$")
    unset(${variable} CACHE)
  endif()
endforeach()
find_package(ZLIB REQUIRED)
set(QF_LIBZIP "")
if(QF_LIBZIP_FROM_SOURCE)
  # A build is known by the source, the compiler and the options above: the cache keeps one per
  # compiler, and a build folder copies it in, so clearing the cache never breaks a build folder.
  string(SHA256 QF_LIBZIP_KEY "${QF_LIBZIP_SHA256} ${CMAKE_C_COMPILER} ${CMAKE_C_COMPILER_ID} ${CMAKE_C_COMPILER_VERSION} static-pic-nocrypto-hardened-2")
  string(SUBSTRING ${QF_LIBZIP_KEY} 0 16 key)
  set(cached_build "")
  if(QF_CACHE_DIR)
    set(cached_build ${QF_CACHE_DIR}/libzip-${QF_LIBZIP_VERSION}-${CMAKE_C_COMPILER_ID}-${key})
  endif()
  qf_is_libzip_build(${QF_LIBZIP_PREFIX} have)
  if(NOT have AND cached_build)
    qf_is_libzip_build(${cached_build} in_cache)
    if(in_cache)
      file(REMOVE_RECURSE ${QF_LIBZIP_PREFIX})
      execute_process(COMMAND ${CMAKE_COMMAND} -E copy_directory ${cached_build} ${QF_LIBZIP_PREFIX}
                      RESULT_VARIABLE copied OUTPUT_QUIET ERROR_QUIET)
      qf_is_libzip_build(${QF_LIBZIP_PREFIX} have)
      if(have)
        message(STATUS "Using libzip ${QF_LIBZIP_VERSION} built before, kept in ${QF_CACHE_DIR}")
      endif()
    endif()
  endif()
  if(NOT have)
    message(STATUS "Building libzip ${QF_LIBZIP_VERSION} from Debian's source, without crypto "
                   "(a static libzip without crypto makes the archivers start much faster)")
    qf_build_libzip(have)
    if(have AND cached_build)
      qf_keep_in_cache(${QF_LIBZIP_PREFIX} ${cached_build})
    endif()
  endif()
  if(have)
    add_library(qf_libzip STATIC IMPORTED)
    set_target_properties(qf_libzip PROPERTIES
      IMPORTED_LOCATION ${QF_LIBZIP_PREFIX}/lib/libzip.a
      INTERFACE_INCLUDE_DIRECTORIES ${QF_LIBZIP_PREFIX}/include
      INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
    set(QF_LIBZIP qf_libzip)
  endif()
endif()
if(NOT QF_LIBZIP)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(LIBZIP QUIET IMPORTED_TARGET libzip)
  endif()
  if(LIBZIP_FOUND)
    set(QF_LIBZIP PkgConfig::LIBZIP)
  else()
    find_library(QF_LIBZIP zip REQUIRED)
  endif()
endif()

enable_testing()
add_test(NAME DebianSources.DebSrcListFromBothFormats
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                 -DWORK=${CMAKE_BINARY_DIR}/debian_sources_test
                 -P ${CMAKE_SOURCE_DIR}/tests/helpers/debian_sources_test.cmake)
