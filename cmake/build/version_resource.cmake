# add_version_resource(<target> <description>) gives the Windows program
# <target> a version resource, so that its Properties say what it is and which
# release it belongs to. The version comes from project(), the copyright line
# from LICENSE (cmake/packaging/product.cmake): each lives in one place.
#
# The resource is Polish, as the programs are: language 0x0415 with its Windows
# code page, 1250 (Central European), which holds every Polish letter. The
# strings themselves are UTF-16 in the resource, as in every version resource;
# cmake/build/version.rc.in is read as UTF-8 (#pragma code_page(65001)).

set(version_template ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

# The binary version has four parts, a missing one 0: 1.0.0 is 1,0,0,0.
set(binary_version "")
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND binary_version 0)
  else()
    list(APPEND binary_version ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN binary_version "," binary_version)

function(add_version_resource target description)
  set(file_name ${target}${CMAKE_EXECUTABLE_SUFFIX})
  set(copyright ${PRODUCT_COPYRIGHT})
  # A double quote inside a resource string is written twice.
  string(REPLACE "\"" "\"\"" description "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${version_template} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
