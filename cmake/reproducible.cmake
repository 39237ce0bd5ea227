# Two builds of the same source give the same bytes, wherever and whenever
# they run (https://reproducible-builds.org/docs/definition/).
#
# The time every artefact carries is SOURCE_DATE_EPOCH, and where it is not
# set, the latest entry of packaging/changelog, as Debian's tools take it.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", not seconds since 1970")
  endif()
  set(SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(SOURCE_DATE_EPOCH ${PRODUCT_RELEASE_EPOCH})
endif()

# No build path in the programs: sources are named from the top of the tree.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-ffile-prefix-map=a=b have_file_prefix_map)
if(have_file_prefix_map)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
endif()
