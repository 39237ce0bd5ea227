# pellan.exe under Wine, in a working directory with stand-ins for the four
# programs it starts: ShellExecute finds them there before the system's own,
# and each appends its name to started.log. Each case waits, through
# EMULATOR's wait_for_all.exe, until everything pellan started has ended, and
# compares the names, in any order, since the programs run side by side.
#
# The screen clears run CLS through system(), in the command processor that
# the environment names by its full path, Wine's own cmd.exe in its system
# directory: had one run the stand-in cmd.exe here, the log would hold an
# extra "cmd".
#
#   cmake -DPROGRAM=<pellan.exe> -DEMULATOR=<wine;wait_for_all.exe> -DSHELL_DIR=<dir>
#         -DWORK=<dir> -P pellan_starts.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(GLOB stand_ins "${SHELL_DIR}/*.exe")
set(failed "")
set(count 0)

function(expect_starts input)
  math(EXPR number "${count} + 1")
  set(count ${number} PARENT_SCOPE)
  set(dir "${WORK}/${number}")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY ${stand_ins} DESTINATION "${dir}")
  file(WRITE "${dir}/input" "${input}")
  execute_process(COMMAND ${EMULATOR} "${PROGRAM}" INPUT_FILE "${dir}/input"
                  OUTPUT_FILE "${dir}/out" ERROR_FILE "${dir}/err" RESULT_VARIABLE status
                  WORKING_DIRECTORY "${dir}")
  set(started "")
  if(EXISTS "${dir}/started.log")
    file(STRINGS "${dir}/started.log" started)
  endif()
  list(SORT started)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT status EQUAL 0 OR NOT "${started}" STREQUAL "${expected}")
    set(failed "${failed}\n  case ${number}: status ${status}, started [${started}], not [${expected}]"
        PARENT_SCOPE)
  endif()
endfunction()

#             what the user types     what it starts
expect_starts("3 4\n"                 cmd explorer)
expect_starts("1\n2\n"                taskmgr control)
expect_starts("0\n5\n-1\n"            taskmgr taskmgr taskmgr)
# Windows line ends, as typed at a Windows console.
expect_starts("4\r\n\r\n3\r\n"        explorer cmd)
# A bad token starts nothing and takes the rest of its line with it.
expect_starts("x 1\n2147483648 2\n3\n" cmd)
expect_starts(""                      )

if(failed)
  message(FATAL_ERROR "pellan started the wrong programs (files in ${WORK}):${failed}")
endif()
