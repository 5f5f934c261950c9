# The mail program starts an archiver for every listing, unpack and repack of a bag, so their
# start-up counts; and the ZIP pair inflates archives from other systems, so the zlib it uses must
# be the distribution's, which gets its security updates. Outside the sanitizers (whose runtime
# must stay the only one) the archivers therefore link the C library and zlib shared, and only the
# C++ runtime statically: that saves the loader most of its work at each start (the C++ runtime is
# the largest library they would load) and leaves nothing of another project's inside them but
# libzip as built here (libzip.cmake says why).
function(qf_link_for_quick_start target)
  if(QF_SANITIZE)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
