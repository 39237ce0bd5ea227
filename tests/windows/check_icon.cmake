# Reads PROGRAM's resources with wrestool, as any Windows resource reader
# does, and checks its icon: one icon group, the first, holding each of SIZES
# in 32 bits, and the very images of ICON, the .ico the build made from the
# program's drawing.
#
#   cmake -DWRESTOOL=<wrestool> -DICOTOOL=<icotool> -DPROGRAM=<exe> -DICON=<ico>
#         "-DSIZES=16;32;48;256" -DWORK=<dir> -P check_icon.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${WRESTOOL}" --list "${PROGRAM}" OUTPUT_VARIABLE listing
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wrestool cannot read ${PROGRAM} (${status})")
endif()
message(STATUS "wrestool --list ${PROGRAM}:\n${listing}")
# Type 14 is RT_GROUP_ICON, which a shortcut's icon index 0 names; type 3,
# RT_ICON, holds its images.
string(REGEX MATCHALL "--type=14 --name=[^ ]+" groups "${listing}")
if(NOT groups STREQUAL "--type=14 --name=1")
  message(FATAL_ERROR "${PROGRAM} has the icon groups \"${groups}\", not one named 1")
endif()

file(MAKE_DIRECTORY "${WORK}")
get_filename_component(name "${PROGRAM}" NAME_WE)
set(extracted "${WORK}/${name}.ico")
execute_process(COMMAND "${WRESTOOL}" --extract --type=14 --name=1 "--output=${extracted}"
                        "${PROGRAM}" RESULT_VARIABLE status)
execute_process(COMMAND "${ICOTOOL}" --list "${extracted}" OUTPUT_VARIABLE sizes
                RESULT_VARIABLE list_status)
if(NOT status EQUAL 0 OR NOT list_status EQUAL 0)
  message(FATAL_ERROR "no icon could be extracted from ${PROGRAM}")
endif()
set(expected "")
set(index 1)
foreach(size IN LISTS SIZES)
  string(APPEND expected "--icon --index=${index} --width=${size} --height=${size} "
                         "--bit-depth=32 --palette-size=0\n")
  math(EXPR index "${index} + 1")
endforeach()
if(NOT sizes STREQUAL expected)
  message(FATAL_ERROR "the icon of ${PROGRAM} holds\n${sizes}not\n${expected}")
endif()

# wrestool writes the directory and the images as the .ico has them, and pads
# the file after them.
file(SIZE "${ICON}" icon_size)
file(READ "${ICON}" icon_bytes HEX)
file(READ "${extracted}" extracted_bytes HEX LIMIT ${icon_size})
if(NOT extracted_bytes STREQUAL icon_bytes)
  message(FATAL_ERROR "the icon in ${PROGRAM} is not ${ICON}")
endif()
