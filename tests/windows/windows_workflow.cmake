# The `cmake --workflow --preset windows` of docs/windows.md, step by step, in BUILD
# instead of the source tree's build/windows: the windows preset configures
# it, then it is built, tested and packaged as the preset's later steps do.
# Those steps name the tree of their configure preset, so they are spelled
# out here with the same settings.
#
#   cmake -DSOURCE=<dir> -DBUILD=<dir> -DCPACK=<cpack> -DCTEST=<ctest>
#         [-DBUILT=<dir>] [-DRELEASE_WORK=<dir>] -P windows_workflow.cmake
#
# Where the release fixture kept its Windows tree (RELEASE_WORK, the folder
# of release.make, whose made.json names the trees), that tree's tests run,
# on the programs the release packed: it is not built a second time. A tree
# the windows preset configured and built beforehand (BUILT) takes BUILD's
# place, and is only brought up to date.

cmake_minimum_required(VERSION 3.25)

# A distribution's build exports its flags for the host compiler, and the
# MinGW linker rejects some of them (-z relro); the cross build takes only
# the project's own.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../../tools/builder-flags" flags REGEX "^[A-Z]")
foreach(variable ${flags})
  unset(ENV{${variable}})
endforeach()

if(NOT BUILT AND RELEASE_WORK AND EXISTS "${RELEASE_WORK}/made.json")
  file(READ "${RELEASE_WORK}/made.json" made)
  string(JSON trees ERROR_VARIABLE no_trees GET "${made}" trees)
  if(NOT no_trees AND trees AND EXISTS "${trees}/windows/CTestTestfile.cmake")
    message(STATUS "windows workflow: the tests of the release's tree ${trees}/windows")
    execute_process(COMMAND "${CTEST}" --test-dir "${trees}/windows" --output-on-failure
                            --no-tests=error --parallel 1 RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "windows workflow: test failed: ${status}")
    endif()
    return()
  endif()
endif()

function(step name)
  message(STATUS "windows workflow: ${name}")
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "windows workflow: ${name} failed: ${status}")
  endif()
endfunction()
if(BUILT)
  set(BUILD "${BUILT}")
else()
  file(REMOVE_RECURSE "${BUILD}")
  file(MAKE_DIRECTORY "${BUILD}")
  step(configure "${CMAKE_COMMAND}" -S "${SOURCE}" --preset windows -B "${BUILD}")
endif()
step(build "${CMAKE_COMMAND}" --build "${BUILD}" --parallel 2)
step(test "${CTEST}" --test-dir "${BUILD}" --output-on-failure --no-tests=error --parallel 1)
# The tree's own generators, the ZIP and the MSI, as the package preset's.
step(package "${CPACK}" --config "${BUILD}/CPackConfig.cmake" -B "${BUILD}")
