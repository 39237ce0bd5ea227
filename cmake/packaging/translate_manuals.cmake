# Makes the translated manual pages: po4a on SOURCE/po4a.cfg (SOURCE is
# man/), writing into DESTINATION, anew each time. po4a updates the PO files
# it reads, so it reads copies of them in DESTINATION/po, which it finds
# there before SOURCE's, and nothing is written into the source tree. The
# copies it leaves there, merged with the English pages, are what the test
# man.translation checks.
#
#   cmake -DPO4A=<po4a> -DSOURCE=<man/> -DDESTINATION=<dir> -P translate_manuals.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${DESTINATION}")
file(MAKE_DIRECTORY "${DESTINATION}")
file(COPY "${SOURCE}/po" DESTINATION "${DESTINATION}")
# The same pages in any locale the build runs in.
set(ENV{LC_ALL} C.UTF-8)
execute_process(COMMAND "${PO4A}" --quiet --srcdir "${SOURCE}" --destdir "${DESTINATION}"
                        "${SOURCE}/po4a.cfg"
                WORKING_DIRECTORY "${DESTINATION}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "po4a failed (${status}):\n${output}")
endif()

# po4a writes every hyphen of a translation as a minus sign, \-, the date's
# in .TH too, which mandoc then cannot read as a date: it is put back.
file(GLOB_RECURSE pages "${DESTINATION}/*.[1-9]")
foreach(page ${pages})
  file(READ "${page}" text)
  string(REGEX MATCH "\n\\.TH [^ ]+ [^ ]+ [0-9]+\\\\-[0-9]+\\\\-[0-9]+ " th "${text}")
  if(th)
    string(REPLACE "\\-" "-" fixed "${th}")
    string(REPLACE "${th}" "${fixed}" text "${text}")
    file(WRITE "${page}" "${text}")
  endif()
endforeach()
