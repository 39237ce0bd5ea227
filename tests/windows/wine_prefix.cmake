# Makes this run's Wine prefix, WINEPREFIX from the environment, anew: the
# first start in it sets it up, which takes seconds, and the tests after it
# share it. STOP ends what still runs in it once the tests are done.
#
# XDG_RUNTIME_DIR from the environment is the prefix's runtime folder: made
# anew here, empty and private (mode 0700, as freedesktop.org's base
# directory rules ask of it), and removed with STOP.
#
# STAND_INS names a folder of stand-ins for the programs pellan starts, which
# go where Windows keeps the real ones: explorer.exe in the Windows folder,
# the others in system32. Wine runs them in place of its own built-in
# programs only where WINEDLLOVERRIDES makes them native.
#
#   cmake -DWINE=<wine64> -DWINESERVER=<wineserver> [-DSTAND_INS=<dir>] [-DSTOP=ON]
#         -P wine_prefix.cmake

cmake_minimum_required(VERSION 3.25)

foreach(variable WINEPREFIX XDG_RUNTIME_DIR)
  if(NOT DEFINED ENV{${variable}})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
# Fails when no server runs, which is as good.
execute_process(COMMAND "${WINESERVER}" -k OUTPUT_QUIET ERROR_QUIET)
if(STOP)
  # What -k ended may take a moment to go; nothing of it may still use the folder.
  execute_process(COMMAND "${WINESERVER}" -w OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE_RECURSE "$ENV{XDG_RUNTIME_DIR}")
  return()
endif()

file(REMOVE_RECURSE "$ENV{WINEPREFIX}" "$ENV{XDG_RUNTIME_DIR}")
file(MAKE_DIRECTORY "$ENV{XDG_RUNTIME_DIR}")
file(CHMOD "$ENV{XDG_RUNTIME_DIR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND "${WINE}" cmd /c exit
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Wine could not start in $ENV{WINEPREFIX} (${status}):\n${output}")
endif()

if(STAND_INS)
  set(windows "$ENV{WINEPREFIX}/drive_c/windows")
  file(COPY "${STAND_INS}/explorer.exe" DESTINATION "${windows}")
  file(COPY "${STAND_INS}/taskmgr.exe" "${STAND_INS}/control.exe" "${STAND_INS}/cmd.exe"
       DESTINATION "${windows}/system32")
endif()
