# libzip for the ZIP pair, built as a static library from Debian's source of the packaged version.
#
# Debian's shared libzip is built with a crypto back end, so every start of pkzip or pkunzip would
# load and relocate libcrypto, which they never call; Quillfen starts an archiver for every bag,
# and that start-up alone costs as much as a whole listing. The same libzip source, built without
# crypto, bzip2 and xz, keeps the codec and drops the cost. The source is checked against the
# SHA-256 of Debian's signed source description before anything of it is used. When it cannot be
# had (no network), the packaged shared library is used instead: slower to start, same results.
option(QF_LIBZIP_FROM_SOURCE "Build libzip from Debian's source without crypto" ON)

set(QF_LIBZIP_VERSION 1.7.3)
set(QF_LIBZIP_SHA256 a60473ffdb7b4260c08bfa19c2ccea0438edac11193c3afbbb1f17fbcf6c6132)
set(QF_LIBZIP_URL
    http://deb.debian.org/debian/pool/main/libz/libzip/libzip_${QF_LIBZIP_VERSION}.orig.tar.xz)
set(QF_LIBZIP_HOME ${CMAKE_BINARY_DIR}/_libzip)
set(QF_LIBZIP_PREFIX ${QF_LIBZIP_HOME}/install)

function(qf_build_libzip result)
  set(${result} FALSE PARENT_SCOPE)
  set(archive ${QF_LIBZIP_HOME}/libzip-${QF_LIBZIP_VERSION}.tar.xz)
  if(NOT EXISTS ${archive})
    file(DOWNLOAD ${QF_LIBZIP_URL} ${archive}.part STATUS status TIMEOUT 120
         EXPECTED_HASH SHA256=${QF_LIBZIP_SHA256})
    list(GET status 0 code)
    if(NOT code EQUAL 0)
      file(REMOVE ${archive}.part)
      message(WARNING "libzip source could not be fetched (${status}); using the packaged libzip")
      return()
    endif()
    file(RENAME ${archive}.part ${archive})
  endif()
  file(SHA256 ${archive} got)
  if(NOT got STREQUAL QF_LIBZIP_SHA256)
    message(WARNING "libzip source does not have the expected SHA-256; using the packaged libzip")
    return()
  endif()
  file(REMOVE_RECURSE ${QF_LIBZIP_HOME}/src ${QF_LIBZIP_HOME}/build)
  file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${QF_LIBZIP_HOME}/src)
  set(source ${QF_LIBZIP_HOME}/src/libzip-${QF_LIBZIP_VERSION})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${source} -B ${QF_LIBZIP_HOME}/build
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
            -DCMAKE_INSTALL_PREFIX=${QF_LIBZIP_PREFIX} -DCMAKE_INSTALL_LIBDIR=lib
            -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF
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
    COMMAND ${CMAKE_COMMAND} --build ${QF_LIBZIP_HOME}/build --target install -j 8
    RESULT_VARIABLE built OUTPUT_QUIET ERROR_QUIET)
  if(NOT built EQUAL 0)
    message(WARNING "libzip source could not be built; using the packaged libzip")
    return()
  endif()
  file(WRITE ${QF_LIBZIP_PREFIX}/.built ${QF_LIBZIP_SHA256})
  set(${result} TRUE PARENT_SCOPE)
endfunction()

find_package(ZLIB REQUIRED)
set(QF_LIBZIP "")
if(QF_LIBZIP_FROM_SOURCE)
  set(have FALSE)
  if(EXISTS ${QF_LIBZIP_PREFIX}/.built)
    file(READ ${QF_LIBZIP_PREFIX}/.built stamp)
    if(stamp STREQUAL QF_LIBZIP_SHA256)
      set(have TRUE)
    endif()
  endif()
  if(NOT have)
    message(STATUS "Building libzip ${QF_LIBZIP_VERSION} from Debian's source, without crypto")
    qf_build_libzip(have)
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
