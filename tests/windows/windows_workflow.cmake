# The `cmake --workflow --preset windows` of docs/windows.md, step by step, in BUILD
# instead of the source tree's build/windows: the windows preset configures
# it, then it is built, tested and packaged as the preset's later steps do.
# Those steps name the tree of their configure preset, so they are spelled
# out here with the same settings.
#
#   cmake -DSOURCE=<dir> -DBUILD=<dir> -DCPACK=<cpack> -DCTEST=<ctest> -P windows_workflow.cmake

cmake_minimum_required(VERSION 3.25)

# A distribution's build exports its flags for the host compiler, and the
# MinGW linker rejects some of them (-z relro); the cross build takes only
# the project's own.
foreach(variable CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
  unset(ENV{${variable}})
endforeach()

file(REMOVE_RECURSE "${BUILD}")
file(MAKE_DIRECTORY "${BUILD}")
function(step name)
  message(STATUS "windows workflow: ${name}")
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "windows workflow: ${name} failed: ${status}")
  endif()
endfunction()
step(configure "${CMAKE_COMMAND}" -S "${SOURCE}" --preset windows -B "${BUILD}")
step(build "${CMAKE_COMMAND}" --build "${BUILD}" --parallel 2)
step(test "${CTEST}" --test-dir "${BUILD}" --output-on-failure --no-tests=error --parallel 1)
# The tree's own generators, the ZIP and the MSI, as the package preset's.
step(package "${CPACK}" --config "${BUILD}/CPackConfig.cmake" -B "${BUILD}")
