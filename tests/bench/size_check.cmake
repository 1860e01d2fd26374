# Fails when FILE is larger than CEILING bytes.
file(SIZE "${FILE}" size)
if(size GREATER CEILING)
  message(FATAL_ERROR "${FILE} is ${size} bytes, over its ceiling of ${CEILING}")
endif()
message(STATUS "${FILE} is ${size} bytes, within its ceiling of ${CEILING}")
