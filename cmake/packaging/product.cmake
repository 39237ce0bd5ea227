# What every package and resource says about the product, read once from the
# files that own it: the version from project(), the maintainer and the
# releases from packaging/changelog, the copyright holders from LICENSE, and
# the programs' names and descriptions from packaging/descriptions.cmake.
#
# Sets:
#   PRODUCT_MAINTAINER      "Name <address>" of the latest changelog entry
#   PRODUCT_ID_PREFIX       the maintainer address's domain reversed (a@example.org:
#                           org.example), the start of the desktop and AppStream IDs
#   PRODUCT_HOMEPAGE        https://<that domain>/<project>, the metainfo's homepage
#   PRODUCT_RELEASES        the changelog's entries, latest first, each
#                           "<version>|<YYYY-MM-DD>|<seconds since 1970>"
#   PRODUCT_RELEASE_EPOCH   the latest entry's time in seconds since 1970
#   PRODUCT_COPYRIGHT       LICENSE's copyright line, "Copyright (c) <year> <holders>"
#   PRODUCT_PUBLISHER       the holders alone
#   PRODUCT_LICENSE         the project's licence by its SPDX name, as .reuse/dep5
#                           states it for every file of the source
#   <program>_ID            ${PRODUCT_ID_PREFIX}.<program>, for morvik and pellan
#
# and xml_text(<out> <text>), which escapes <text> for the XML files that
# carry these texts (the metainfo, the installer's source), in character data
# and in attribute values alike.

set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
set(license ${PROJECT_SOURCE_DIR}/LICENSE)
set(descriptions ${PROJECT_SOURCE_DIR}/packaging/descriptions.cmake)
set(reuse_dep5 ${PROJECT_SOURCE_DIR}/.reuse/dep5)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog} ${license}
                                                               ${descriptions} ${reuse_dep5})

# The changelog is the package's history and names its maintainer; its
# latest entry must be this version, or the package would contradict itself.
file(READ ${changelog} changelog_text)
if(NOT changelog_text MATCHES "^${PROJECT_NAME} \\(([^)]+)\\)")
  message(FATAL_ERROR "packaging/changelog does not begin with an entry for ${PROJECT_NAME}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's latest entry is ${CMAKE_MATCH_1}, "
                      "the project is ${PROJECT_VERSION}: add an entry")
endif()
if(NOT changelog_text MATCHES "\n -- ([^\n]*[^ ] <[^@>]+@([^>]+)>)  [A-Z][a-z][a-z], ")
  message(FATAL_ERROR "packaging/changelog's latest entry has no maintainer line with an address")
endif()
set(PRODUCT_MAINTAINER "${CMAKE_MATCH_1}")
set(PRODUCT_HOMEPAGE "https://${CMAKE_MATCH_2}/${PROJECT_NAME}")
string(REPLACE "." ";" domain_parts "${CMAKE_MATCH_2}")
list(REVERSE domain_parts)
list(JOIN domain_parts "." PRODUCT_ID_PREFIX)

# changelog_time(<out epoch> <out date> "<day> <Mon> <year> <hh>:<mm>:<ss> <+hhmm>")
# turns the time of a changelog entry (RFC 5322, as dpkg-parsechangelog reads
# it) into seconds since 1970 UTC and the UTC date as YYYY-MM-DD, by the
# days-from-civil count of the proleptic Gregorian calendar.
function(changelog_time out_epoch out_date text)
  set(two "([0-9][0-9])")
  set(date "([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])")
  if(NOT text MATCHES "^${date} ${two}:${two}:${two} ([-+])${two}${two}$")
    message(FATAL_ERROR "packaging/changelog: cannot read the time \"${text}\"")
  endif()
  # Kept before any other regular expression overwrites CMAKE_MATCH_<n>;
  # leading zeros are dropped, or math() would read octal.
  set(sign ${CMAKE_MATCH_7})
  set(month_name ${CMAKE_MATCH_2})
  set(year ${CMAKE_MATCH_3})
  foreach(i 1 4 5 6 8 9)
    set(part${i} ${CMAKE_MATCH_${i}})
  endforeach()
  foreach(i 1 4 5 6 8 9)
    string(REGEX REPLACE "^0+([0-9])" "\\1" part${i} "${part${i}}")
  endforeach()
  set(day ${part1})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${month_name} month)
  if(month LESS 0)
    message(FATAL_ERROR "packaging/changelog: no month \"${month_name}\"")
  endif()
  math(EXPR month "${month} + 1")
  # The count runs from March, so that a leap day ends its year.
  set(y ${year})
  if(month LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR mp "(${month} + 9) % 12")
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  math(EXPR offset "${part8} * 3600 + ${part9} * 60")
  if(sign STREQUAL "-")
    math(EXPR offset "-${offset}")
  endif()
  math(EXPR epoch "${days} * 86400 + ${part4} * 3600 + ${part5} * 60 + ${part6} - ${offset}")
  # The UTC date of the epoch, back from days (civil-from-days).
  math(EXPR z "${epoch} / 86400 + 719468")
  math(EXPR era "${z} / 146097")
  math(EXPR doe "${z} - ${era} * 146097")
  math(EXPR yoe "(${doe} - ${doe} / 1460 + ${doe} / 36524 - ${doe} / 146096) / 365")
  math(EXPR doy "${doe} - (365 * ${yoe} + ${yoe} / 4 - ${yoe} / 100)")
  math(EXPR mp "(5 * ${doy} + 2) / 153")
  math(EXPR d "${doy} - (153 * ${mp} + 2) / 5 + 1")
  math(EXPR m "${mp} + 3")
  if(mp GREATER_EQUAL 10)
    math(EXPR m "${mp} - 9")
  endif()
  math(EXPR y "${yoe} + ${era} * 400")
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} + 1")
  endif()
  if(m LESS 10)
    set(m 0${m})
  endif()
  if(d LESS 10)
    set(d 0${d})
  endif()
  set(${out_epoch} ${epoch} PARENT_SCOPE)
  set(${out_date} "${y}-${m}-${d}" PARENT_SCOPE)
endfunction()

# Every entry: its version from its first line, its time from its trailer.
set(PRODUCT_RELEASES "")
string(REGEX MATCHALL "(^|\n)${PROJECT_NAME} \\([^)]+\\)|\n -- [^\n]*>  [A-Z][a-z][a-z], [^\n]+"
       changelog_lines "${changelog_text}")
set(entry_version "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^\n?${PROJECT_NAME} \\(([^)]+)\\)$")
    set(entry_version "${CMAKE_MATCH_1}")
  elseif(line MATCHES ">  [A-Z][a-z][a-z], ([^\n]+)$" AND NOT entry_version STREQUAL "")
    changelog_time(entry_epoch entry_date "${CMAKE_MATCH_1}")
    list(APPEND PRODUCT_RELEASES "${entry_version}|${entry_date}|${entry_epoch}")
    set(entry_version "")
  endif()
endforeach()
list(GET PRODUCT_RELEASES 0 latest)
string(REGEX REPLACE "^.*\\|" "" PRODUCT_RELEASE_EPOCH "${latest}")

file(STRINGS ${license} PRODUCT_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT PRODUCT_COPYRIGHT MATCHES "^Copyright \\(c\\) [0-9]+ (.+)$")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) <year> <holders>\"")
endif()
set(PRODUCT_PUBLISHER "${CMAKE_MATCH_1}")

file(READ ${reuse_dep5} dep5_text)
if(NOT dep5_text MATCHES "\nFiles: \\*\n(Copyright: [^\n]*\n)?License: ([^\n]+)")
  message(FATAL_ERROR ".reuse/dep5 has no stanza of Files: * with a License")
endif()
set(PRODUCT_LICENSE "${CMAKE_MATCH_2}")

include(${descriptions})
foreach(program morvik pellan)
  set(${program}_ID ${PRODUCT_ID_PREFIX}.${program})
endforeach()

function(xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
