# Makes the archive as `cpack` does in the build tree and checks what a
# Windows user unpacks: both programs, the help, the README for Windows,
# the licence and the notices of the link record in licenses\, and nothing
# else; that each of these is the file the build made (HELP_FILES, by their
# paths in HELP; the notices in NOTICES), the licence LICENSE itself; and
# that the licence is the one CPack was given.
#
#   cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DWORK=<dir> -DPACKAGE=<name>
#         -DHELP=<dir> -DHELP_FILES=<path;...> -DLICENSE=<LICENSE>
#         [-DNOTICES=<record>/texts] -P check_package.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/unpacked")
execute_process(COMMAND "${CPACK}" -G ZIP --config "${CONFIG}" -B "${WORK}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
set(archive "${WORK}/${PACKAGE}.zip")
if(NOT status EQUAL 0 OR NOT EXISTS "${archive}")
  message(FATAL_ERROR "cpack made no ${PACKAGE}.zip:\n${output}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${archive}" OUTPUT_VARIABLE listing)
string(REGEX MATCHALL "[^\n]*[^/\n]\n" files "${listing}")
string(REPLACE "\n" "" files "${files}")
list(SORT files)
set(expected ${PACKAGE}/bin/morvik.exe ${PACKAGE}/bin/pellan.exe)
foreach(file ${HELP_FILES})
  list(APPEND expected ${PACKAGE}/${file})
endforeach()
set(notices "")
if(NOTICES)
  file(GLOB notices "${NOTICES}/*")
  foreach(notice IN LISTS notices)
    get_filename_component(name "${notice}" NAME)
    list(APPEND expected ${PACKAGE}/licenses/${name})
  endforeach()
endif()
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "${archive} holds\n  ${files}\nnot\n  ${expected}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}" WORKING_DIRECTORY "${WORK}/unpacked")
foreach(file ${HELP_FILES})
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${HELP}/${file}"
                          "${WORK}/unpacked/${PACKAGE}/${file}" RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "the ${file} in ${archive} is not the build's ${HELP}/${file}")
  endif()
endforeach()
foreach(notice IN LISTS notices)
  get_filename_component(name "${notice}" NAME)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${notice}"
                          "${WORK}/unpacked/${PACKAGE}/licenses/${name}" RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "licenses/${name} in ${archive} is not the link record's ${notice}")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${LICENSE}"
                        "${WORK}/unpacked/${PACKAGE}/LICENSE.txt" RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the LICENSE.txt in ${archive} is not the project's ${LICENSE}")
endif()

include("${CONFIG}")
if(NOT "${CPACK_RESOURCE_FILE_LICENSE}" STREQUAL "${LICENSE}")
  message(FATAL_ERROR "CPack's licence is ${CPACK_RESOURCE_FILE_LICENSE}, not ${LICENSE}")
endif()
