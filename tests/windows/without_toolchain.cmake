# Configures the project in BUILD as a user would configure a MinGW build
# without the project's toolchain file: only the system name and the
# compiler, as under MSYS2, where the compiler is the native one. Building
# the two programs there must run the very commands it runs in TREE, the
# tree the toolchain file configured, whose programs the windows.executable
# tests find self-contained: so what makes them so comes from the project's
# own CMake, and nothing needs building twice to show it.
#
#   cmake -DSOURCE=<dir> -DBUILD=<dir> -DTREE=<dir> -DNINJA=<ninja>
#         -DCXX=<x86_64-w64-mingw32-g++> -P without_toolchain.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${BUILD}")
# Neither a toolchain file nor linker flags from the environment may stand in
# for the project's own.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=CMAKE_TOOLCHAIN_FILE --unset=LDFLAGS
                        "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BUILD}" -G Ninja
                        "-DCMAKE_MAKE_PROGRAM=${NINJA}" -DCMAKE_SYSTEM_NAME=Windows
                        "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_BUILD_TYPE=Release
                        -DBUILD_TESTING=OFF
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring ${BUILD} without the toolchain file failed:\n${output}")
endif()

# Every command that builds the programs from nothing, in order, with the
# tree's own path put as TREE; the warnings made errors, which the windows
# preset asks for and which change no program, left out.
function(commands tree result)
  execute_process(COMMAND "${NINJA}" -C "${tree}" -t commands bin/morvik.exe bin/pellan.exe
                  OUTPUT_VARIABLE listed ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ninja -t commands in ${tree} failed:\n${error}")
  endif()
  string(REPLACE "${tree}" "TREE" listed "${listed}")
  string(REPLACE " -Werror " " " listed "${listed}")
  set(${result} "${listed}" PARENT_SCOPE)
endfunction()
commands("${TREE}" with_toolchain)
commands("${BUILD}" without)
if(NOT with_toolchain STREQUAL without)
  file(WRITE "${BUILD}/with-toolchain.txt" "${with_toolchain}")
  file(WRITE "${BUILD}/without-toolchain.txt" "${without}")
  execute_process(COMMAND diff -u "${BUILD}/with-toolchain.txt" "${BUILD}/without-toolchain.txt"
                  OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "without the toolchain file the programs build otherwise:\n${difference}")
endif()
string(REGEX MATCHALL "\n" lines "${without}")
list(LENGTH lines count)
message(STATUS "without the toolchain file: the same ${count} commands build morvik.exe and pellan.exe")
