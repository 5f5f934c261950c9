# Compresses IN into OUT with GZIP at the highest level and without a name or time stamp in the
# header, so that the same file always gives the same bytes: cmake -DGZIP=... -DIN=... -DOUT=...
# -P gzip_file.cmake. OUT appears only once it is complete.
get_filename_component(folder ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
# A name of its own for the part, should two builds of the tree run at once.
string(RANDOM LENGTH 8 tag)
set(part ${OUT}.${tag}.part)
execute_process(COMMAND ${GZIP} -9nc ${IN} OUTPUT_FILE ${part} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${part})
  message(FATAL_ERROR "gzip could not compress ${IN}: ${status}")
endif()
file(RENAME ${part} ${OUT})
