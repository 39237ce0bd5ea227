# Makes the archive as `cpack` does in the build tree and checks what a
# Windows user unpacks: both programs, the README and the licence, the
# notices of the link record in licenses\, and nothing else; and that the
# licence is the one CPack was given.
#
#   cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DWORK=<dir> -DPACKAGE=<name>
#         -DREADME=<README.md> -DLICENSE=<LICENSE> [-DNOTICES=<record>/texts]
#         -P check_package.cmake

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
set(expected ${PACKAGE}/LICENSE ${PACKAGE}/README.md ${PACKAGE}/bin/morvik.exe
             ${PACKAGE}/bin/pellan.exe)
set(notices "")
if(NOTICES)
  file(GLOB notices "${NOTICES}/*")
  foreach(notice IN LISTS notices)
    get_filename_component(name "${notice}" NAME)
    list(APPEND expected ${PACKAGE}/licenses/${name})
  endforeach()
  list(SORT expected)
endif()
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "${archive} holds\n  ${files}\nnot\n  ${expected}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}" WORKING_DIRECTORY "${WORK}/unpacked")
foreach(file "${README}" "${LICENSE}" ${notices})
  file(RELATIVE_PATH name "${NOTICES}" "${file}")
  if(name MATCHES "^[.][.]/")
    get_filename_component(name "${file}" NAME)
  else()
    set(name "licenses/${name}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${file}"
                          "${WORK}/unpacked/${PACKAGE}/${name}" RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "the ${name} in ${archive} is not the project's ${file}")
  endif()
endforeach()

include("${CONFIG}")
if(NOT "${CPACK_RESOURCE_FILE_LICENSE}" STREQUAL "${LICENSE}")
  message(FATAL_ERROR "CPack's licence is ${CPACK_RESOURCE_FILE_LICENSE}, not ${LICENSE}")
endif()
