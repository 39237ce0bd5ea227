# What cmake/packaging/product.cmake reads of the product, written as JSON for
# the tools that describe a release outside any build (tools/manifests):
#
#   cmake -DSOURCE=<source dir> -DOUT=<file> -P cmake/packaging/product_texts.cmake
#
# OUT gets an object: version, publisher, homepage, the release's date
# (YYYY-MM-DD) and, for "konsola", "morvik" and "pellan", summary and
# summary_pl, and for the programs description and description_pl, each a list
# of paragraphs.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DSOURCE=<source dir> -DOUT=<file> -P "
                      "${CMAKE_CURRENT_LIST_FILE}")
endif()
file(READ ${SOURCE}/CMakeLists.txt lists)
if(NOT lists MATCHES "project\\(([a-z]+) VERSION ([0-9.]+)")
  message(FATAL_ERROR "${SOURCE}/CMakeLists.txt names no version in project()")
endif()
set(PROJECT_NAME ${CMAKE_MATCH_1})
set(PROJECT_VERSION ${CMAKE_MATCH_2})
set(PROJECT_SOURCE_DIR ${SOURCE})
include(${CMAKE_CURRENT_LIST_DIR}/product.cmake)

# string(JSON SET) takes a JSON value: a text goes in as a JSON string.
function(json_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

list(GET PRODUCT_RELEASES 0 latest)
string(REPLACE "|" ";" latest "${latest}")
list(GET latest 1 release_date)
set(json "{}")
foreach(field version:PROJECT_VERSION publisher:PRODUCT_PUBLISHER homepage:PRODUCT_HOMEPAGE
              release_date:release_date)
  string(REPLACE ":" ";" field "${field}")
  list(GET field 0 name)
  list(GET field 1 variable)
  json_string(value "${${variable}}")
  string(JSON json SET "${json}" ${name} "${value}")
endforeach()
foreach(part ${PROJECT_NAME} morvik pellan)
  set(texts "{}")
  foreach(text SUMMARY SUMMARY_PL DESCRIPTION DESCRIPTION_PL)
    if(NOT DEFINED ${part}_${text})
      continue()
    endif()
    string(TOLOWER ${text} name)
    if(text MATCHES "^DESCRIPTION")
      set(value "[]")
      set(at 0)
      foreach(paragraph IN LISTS ${part}_${text})
        json_string(item "${paragraph}")
        string(JSON value SET "${value}" ${at} "${item}")
        math(EXPR at "${at} + 1")
      endforeach()
    else()
      json_string(value "${${part}_${text}}")
    endif()
    string(JSON texts SET "${texts}" ${name} "${value}")
  endforeach()
  string(JSON json SET "${json}" ${part} "${texts}")
endforeach()
file(WRITE ${OUT} "${json}\n")
