# Runs PROGRAM with CASE.in on its standard input and compares its standard
# output, standard error and exit status byte for byte with CASE.out,
# CASE.err and CASE.status. With TRANSCRIPT_UPDATE set in the environment the
# expected files are rewritten instead, so a change of output is a diff.
#
#   cmake -DPROGRAM=<exe> -DCASE=<dir/name> -DWORK=<dir> -P run_transcript.cmake
#
# For a Windows program, which may run under an emulator such as Wine:
#   -DEMULATOR=<command;args>  runs "<command> <args> <exe>"
#   -DWINDOWS_TEXT=ON          the C runtime's text mode writes each "\n" of
#                              the expected files as CR LF, on both streams
#   -DIGNORE_FORM_FEEDS=ON     "\f" is left out of both sides: Wine's CLS
#                              writes nothing to redirected output
# The expected files are kept in the native form, so such a run never
# rewrites them.

cmake_minimum_required(VERSION 3.25)

foreach(var PROGRAM CASE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_transcript.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(name "${CASE}" NAME)
file(MAKE_DIRECTORY "${WORK}")
set(actual "${WORK}/${name}")

if(DEFINED ENV{TRANSCRIPT_UPDATE} AND (WINDOWS_TEXT OR IGNORE_FORM_FEEDS))
  message(FATAL_ERROR "${name}: TRANSCRIPT_UPDATE rewrites the expected files from native runs "
                      "only; this run converts them")
endif()

execute_process(
  COMMAND ${EMULATOR} "${PROGRAM}"
  INPUT_FILE "${CASE}.in"
  OUTPUT_FILE "${actual}.out"
  ERROR_FILE "${actual}.err"
  RESULT_VARIABLE status)
file(WRITE "${actual}.status" "${status}\n")

# The bytes of a file as "<hh>" pairs, exactly: file(READ) as text would
# read CR LF as LF.
function(read_bytes file result)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "(..)" "<\\1>" bytes "${hex}")
  set(${result} "${bytes}" PARENT_SCOPE)
endfunction()

function(write_bytes bytes file)
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" pairs "${bytes}")
  set(text "")
  foreach(pair IN LISTS pairs)
    math(EXPR code "0x${pair}")
    string(ASCII ${code} char)
    string(APPEND text "${char}")
  endforeach()
  file(WRITE "${file}" "${text}")
endfunction()

# The files to compare: the expected and actual ones themselves, or copies
# converted for this run beside the actual ones, which stay as written.
function(files_to_compare stream expected_var actual_var)
  set(${expected_var} "${CASE}.${stream}" PARENT_SCOPE)
  set(${actual_var} "${actual}.${stream}" PARENT_SCOPE)
  if(stream STREQUAL "status" OR NOT (WINDOWS_TEXT OR IGNORE_FORM_FEEDS))
    return()
  endif()
  read_bytes("${CASE}.${stream}" expected_bytes)
  read_bytes("${actual}.${stream}" actual_bytes)
  if(WINDOWS_TEXT)
    string(REPLACE "<0a>" "<0d><0a>" expected_bytes "${expected_bytes}")
  endif()
  if(IGNORE_FORM_FEEDS)
    string(REPLACE "<0c>" "" expected_bytes "${expected_bytes}")
    string(REPLACE "<0c>" "" actual_bytes "${actual_bytes}")
  endif()
  write_bytes("${expected_bytes}" "${actual}.${stream}.expected")
  write_bytes("${actual_bytes}" "${actual}.${stream}.compared")
  set(${expected_var} "${actual}.${stream}.expected" PARENT_SCOPE)
  set(${actual_var} "${actual}.${stream}.compared" PARENT_SCOPE)
endfunction()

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
  files_to_compare(${stream} expected compared)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${expected}" "${compared}"
                  RESULT_VARIABLE differs)
  if(differs)
    list(APPEND failed ${stream})
    find_program(DIFF diff)
    if(DIFF)
      execute_process(COMMAND "${DIFF}" -u --text "${expected}" "${compared}")
    endif()
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "${name}: ${failed} differ from the expected files; actual files in ${WORK}")
endif()
