# Reads the version resource of PROGRAM back with version_info.exe under Wine
# and compares every field with what its Properties must show: DESCRIPTION,
# the project's VERSION, the product, the copyright, the file's own name, and
# Polish (0x0415) in code page 1250 both in Translation and as the language
# the resource is stored under.
#
#   cmake -DEMULATOR=<wine> -DVERSION_INFO=<version_info.exe> -DPROGRAM=<exe>
#         -DDESCRIPTION=<text> -DVERSION=<x.y.z> -P check_version_info.cmake

cmake_minimum_required(VERSION 3.25)

# Run beside the program and name it relatively, so that no path has to be
# translated into one of Wine's drives.
get_filename_component(dir "${PROGRAM}" DIRECTORY)
get_filename_component(name "${PROGRAM}" NAME)
execute_process(COMMAND ${EMULATOR} "${VERSION_INFO}" "${name}" WORKING_DIRECTORY "${dir}"
                OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" dump "${dump}")
# Windows names the language "Polish (Poland)", Wine "Polish"; the code is
# compared below in either case.
string(REPLACE "\nLanguage           Polish (Poland)\n" "\nLanguage           Polish\n" dump
               "${dump}")

set(binary ${VERSION})
string(REGEX MATCHALL "[0-9]+" parts "${VERSION}")
list(LENGTH parts count)
while(count LESS 4)
  string(APPEND binary ".0")
  math(EXPR count "${count} + 1")
endwhile()

set(expected "\
File description   ${DESCRIPTION}
File version       ${binary}
Product name       konsola
Product version    ${VERSION}
Copyright          Copyright (c) 2026 the konsola authors
Language           Polish
Original filename  ${name}

FileVersion        ${VERSION}
PRODUCTVERSION     ${binary}
FILEFLAGS          0x0
FILEOS             0x40004
FILETYPE           0x1
Translation        0415 1250
Resource language  0415
")
# FILEOS is VOS_NT_WINDOWS32 and FILETYPE VFT_APP: a 32- or 64-bit Windows
# program, not a DLL or a driver.

if(NOT status EQUAL 0 OR NOT dump STREQUAL expected)
  # Indented, so that the message keeps the columns.
  string(REPLACE "\n" "\n  " dump "  ${dump}${errors}")
  string(REPLACE "\n" "\n  " expected "  ${expected}")
  message(FATAL_ERROR "the version resource of ${PROGRAM} (status ${status}) reads\n"
                      "${dump}\nnot\n${expected}")
endif()
