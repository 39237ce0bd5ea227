# Makes this run's Wine prefix, WINEPREFIX from the environment, anew: the
# first start in it sets it up, which takes seconds, and the tests after it
# share it. STOP ends what still runs in it once the tests are done.
#
#   cmake -DWINE=<wine64> -DWINESERVER=<wineserver> [-DSTOP=ON] -P wine_prefix.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ENV{WINEPREFIX})
  message(FATAL_ERROR "WINEPREFIX is not set")
endif()
# Fails when no server runs, which is as good.
execute_process(COMMAND "${WINESERVER}" -k OUTPUT_QUIET ERROR_QUIET)
if(STOP)
  return()
endif()

file(REMOVE_RECURSE "$ENV{WINEPREFIX}")
execute_process(COMMAND "${WINE}" cmd /c exit
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Wine could not start in $ENV{WINEPREFIX} (${status}):\n${output}")
endif()
