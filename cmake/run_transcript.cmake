# Runs PROGRAM with CASE.in on its standard input and compares its standard
# output, standard error and exit status byte for byte with CASE.out,
# CASE.err and CASE.status. With TRANSCRIPT_UPDATE set in the environment the
# expected files are rewritten instead, so a change of output is a diff.
#
#   cmake -DPROGRAM=<exe> -DCASE=<dir/name> -DWORK=<dir> -P run_transcript.cmake

foreach(var PROGRAM CASE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_transcript.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(name "${CASE}" NAME)
file(MAKE_DIRECTORY "${WORK}")
set(actual "${WORK}/${name}")

execute_process(
  COMMAND "${PROGRAM}"
  INPUT_FILE "${CASE}.in"
  OUTPUT_FILE "${actual}.out"
  ERROR_FILE "${actual}.err"
  RESULT_VARIABLE status)
file(WRITE "${actual}.status" "${status}\n")

set(failed "")
foreach(stream out err status)
  if(DEFINED ENV{TRANSCRIPT_UPDATE})
    file(COPY_FILE "${actual}.${stream}" "${CASE}.${stream}")
    continue()
  endif()
  if(NOT EXISTS "${CASE}.${stream}")
    list(APPEND failed "${stream} (no ${CASE}.${stream})")
    continue()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${CASE}.${stream}" "${actual}.${stream}"
                  RESULT_VARIABLE differs)
  if(differs)
    list(APPEND failed ${stream})
    find_program(DIFF diff)
    if(DIFF)
      execute_process(COMMAND "${DIFF}" -u --text "${CASE}.${stream}" "${actual}.${stream}")
    endif()
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "${name}: ${failed} differ from the expected files; actual files in ${WORK}")
endif()
