# One manual page as HTML, in the language it is written in: mandoc's page,
# whose <html> names no language, with lang="LANGUAGE", so that a browser
# and a screen reader read it as that language.
#
#   cmake -DMANDOC=<mandoc> -DPAGE=<page> -DHTML=<out> -DLANGUAGE=<pl|en> -P html_manual.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${MANDOC}" -Thtml "${PAGE}" OUTPUT_VARIABLE html
                ERROR_VARIABLE errors RESULT_VARIABLE status)
# mandoc's status 1 and 2 are its style remarks and warnings: the tests
# man.* read every page with mandoc -Tlint.
if(status GREATER 2 OR NOT html MATCHES "^<!DOCTYPE html>\n<html>\n")
  message(FATAL_ERROR "mandoc -Thtml ${PAGE} failed (${status}):\n${errors}")
endif()
string(REGEX REPLACE "^<!DOCTYPE html>\n<html>\n" "<!DOCTYPE html>\n<html lang=\"${LANGUAGE}\">\n"
       html "${html}")
file(WRITE "${HTML}" "${html}")
