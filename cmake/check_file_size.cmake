# cmake -DFILE=path -DLIMIT=bytes -P check_file_size.cmake
# Fails when the file is missing or larger than LIMIT bytes; prints its size either way.
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "${FILE} does not exist")
endif()
file(SIZE "${FILE}" size)
math(EXPR spare "${LIMIT} - ${size}")
if(size GREATER LIMIT)
  message(FATAL_ERROR "${FILE} is ${size} bytes, above its limit of ${LIMIT} bytes")
endif()
message(STATUS "${FILE} is ${size} bytes, ${spare} bytes under its limit of ${LIMIT}")
