# Builds the two programs in BUILD as a user would configure a MinGW build
# without the project's toolchain file: only the system name and the compiler,
# as under MSYS2, where the compiler is the native one. What makes the .exe
# self-contained must then come from the project's own CMake.
#
#   cmake -DSOURCE=<dir> -DBUILD=<dir> -DGENERATOR=<generator> [-DMAKE_PROGRAM=<tool>]
#         -DCXX=<x86_64-w64-mingw32-g++> -P build_without_toolchain.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${BUILD}")
set(make_program "")
if(MAKE_PROGRAM)
  set(make_program "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
# Neither a toolchain file nor linker flags from the environment may stand in
# for the project's own.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=CMAKE_TOOLCHAIN_FILE --unset=LDFLAGS
                        "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BUILD}" -G "${GENERATOR}"
                        ${make_program} -DCMAKE_SYSTEM_NAME=Windows "-DCMAKE_CXX_COMPILER=${CXX}"
                        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring ${BUILD} without the toolchain file failed:\n${output}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --target morvik pellan --parallel 2
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building ${BUILD} without the toolchain file failed:\n${output}")
endif()
