# Runs PROGRAM, the launcher, over 400 choices that each start a program, and
# fails unless the run ends with status 0 and nothing on standard error. Run
# under valgrind or with LeakSanitizer, so that what one start fails to free
# adds up and is reported.
#
#   cmake -DPROGRAM=<pellan> [-DEMULATOR=<command;args>] -DWORK=<dir> -P many_starts.cmake

cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY "${WORK}")
string(REPEAT "1 2 3 4\n" 100 choices)
file(WRITE "${WORK}/input" "${choices}")
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" INPUT_FILE "${WORK}/input"
                OUTPUT_FILE "${WORK}/out" ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "400 starts ended with status ${status} and on standard error:\n${err}")
endif()
