# Installs the build tree BUILD into PREFIX and checks that every program in
# PROGRAMS landed in PREFIX/bin.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(status)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(program ${PROGRAMS})
  if(NOT EXISTS "${PREFIX}/bin/${program}${CMAKE_EXECUTABLE_SUFFIX}")
    message(FATAL_ERROR "${program} is not in ${PREFIX}/bin")
  endif()
endforeach()
