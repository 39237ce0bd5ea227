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
#   PRODUCT_CHANGELOG       every entry as `dpkg-parsechangelog --all --format rfc822`
#                           writes it: a stanza each, latest first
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

# The changelog is the package's history and names its maintainer, as
# dpkg-parsechangelog reads it (Debian package dpkg-dev); its latest entry
# must be this version, or the package would contradict itself.
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)
if(NOT DPKG_PARSECHANGELOG)
  message(FATAL_ERROR "packaging/changelog is read with dpkg-parsechangelog: install it "
                      "(Debian package dpkg-dev)")
endif()
execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${changelog} --all --format rfc822
                OUTPUT_VARIABLE PRODUCT_CHANGELOG RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-parsechangelog cannot read packaging/changelog: ${error}")
endif()
# Every entry, latest first: "<version>|<YYYY-MM-DD in UTC>|<seconds since
# 1970>". string(TIMESTAMP) reads a given time only from SOURCE_DATE_EPOCH.
set(PRODUCT_RELEASES "")
set(maintainers "")
set(builder_epoch "$ENV{SOURCE_DATE_EPOCH}")
string(REGEX MATCHALL "(^|\n)(Version|Maintainer|Timestamp): [^\n]+" fields "${PRODUCT_CHANGELOG}")
foreach(field IN LISTS fields)
  string(STRIP "${field}" field)
  if(field MATCHES "^Version: (.+)$")
    set(entry_version "${CMAKE_MATCH_1}")
  elseif(field MATCHES "^Maintainer: (.+)$")
    list(APPEND maintainers "${CMAKE_MATCH_1}")
  elseif(field MATCHES "^Timestamp: ([0-9]+)$")
    set(entry_epoch ${CMAKE_MATCH_1})
    set(ENV{SOURCE_DATE_EPOCH} ${entry_epoch})
    string(TIMESTAMP entry_date "%Y-%m-%d" UTC)
    list(APPEND PRODUCT_RELEASES "${entry_version}|${entry_date}|${entry_epoch}")
  endif()
endforeach()
if(builder_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} "${builder_epoch}")
endif()
if(NOT PRODUCT_RELEASES)
  message(FATAL_ERROR "packaging/changelog has no entry")
endif()
list(GET PRODUCT_RELEASES 0 latest)
string(REGEX REPLACE "\\|.*" "" latest_version "${latest}")
if(NOT latest_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's latest entry is ${latest_version}, "
                      "the project is ${PROJECT_VERSION}: add an entry")
endif()
string(REGEX REPLACE "^.*\\|" "" PRODUCT_RELEASE_EPOCH "${latest}")
list(GET maintainers 0 PRODUCT_MAINTAINER)
if(NOT PRODUCT_MAINTAINER MATCHES "^[^<]*[^ ] <[^@>]+@([^>]+)>$")
  message(FATAL_ERROR "packaging/changelog's latest entry has no maintainer with an address")
endif()
set(PRODUCT_HOMEPAGE "https://${CMAKE_MATCH_1}/${PROJECT_NAME}")
string(REPLACE "." ";" domain_parts "${CMAKE_MATCH_1}")
list(REVERSE domain_parts)
list(JOIN domain_parts "." PRODUCT_ID_PREFIX)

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
