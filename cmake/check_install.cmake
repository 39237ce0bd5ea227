# Installs the build tree BUILD into PREFIX and checks that every program in
# PROGRAMS landed in PREFIX/bin, and that every file in FILES, given as
# <installed path>=<what it must hold>, holds that: a file of SOURCE, or an
# absolute path, and for a .gz, that file compressed.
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

foreach(pair ${FILES})
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 installed)
  list(GET pair 1 original)
  get_filename_component(original "${original}" ABSOLUTE BASE_DIR "${SOURCE}")
  set(file "${PREFIX}/${installed}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${installed} is not in ${PREFIX}")
  endif()
  if(installed MATCHES "\\.gz$")
    set(file "${PREFIX}/${installed}.plain")
    execute_process(COMMAND gzip -dc "${PREFIX}/${installed}" OUTPUT_FILE "${file}"
                    RESULT_VARIABLE status)
    if(status)
      message(FATAL_ERROR "${installed} is not a gzip file")
    endif()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${original}" "${file}"
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${PREFIX}/${installed} does not hold ${original}")
  endif()
endforeach()
