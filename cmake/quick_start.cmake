# The mail program starts an archiver for every listing, unpack and repack of a bag, so their
# start-up counts. Outside the sanitizers (whose runtime must stay the only one) they are linked
# wholly static, so that no dynamic loader runs when they start: that needs every library they
# use as an archive, libzip as built here (QF_LIBZIP_FROM_SOURCE) and zlib's libz.a. Otherwise
# only the C++ runtime goes in statically.
if(NOT QF_SANITIZE AND (NOT DEFINED QF_LIBZIP_FROM_SOURCE OR QF_LIBZIP_FROM_SOURCE))
  set(ZLIB_USE_STATIC_LIBS ON)
endif()

# `uses_libzip`: whether the program needs libzip (the ZIP pair) or not (the ARC pair).
function(qf_link_for_quick_start target uses_libzip)
  if(QF_SANITIZE)
    return()
  endif()
  if(ZLIB_USE_STATIC_LIBS AND (NOT uses_libzip OR QF_LIBZIP STREQUAL "qf_libzip"))
    target_link_options(${target} PRIVATE -static)
  else()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
