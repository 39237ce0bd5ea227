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
# A builder that maps the paths itself (dpkg-buildflags does) is not repeated.
if(have_file_prefix_map AND NOT " ${CMAKE_CXX_FLAGS} " MATCHES " -f(file|debug)-prefix-map=")
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
endif()

# The MinGW linker writes the time of the link into each .exe's header, or,
# when SOURCE_DATE_EPOCH is in its environment, that time.
if(MINGW)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH})
  # lld, which links the ARM64 programs (cmake/toolchains/aarch64-w64-mingw32.cmake),
  # writes the time it runs at unless given one: lld-link's /timestamp.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_link_options(LINKER:--Xlink=-timestamp:${SOURCE_DATE_EPOCH})
  endif()
endif()

# The packages. CPack dates the files in a .deb from SOURCE_DATE_EPOCH, so it
# is given the build's; what CPack cannot be told, the modes of the .deb's
# ar members (they follow the umask), which reproducible_package.py sets, and
# the order, times, modes and owners in a ZIP (taken from the files it
# packs), which strip-nondeterminism sets (Debian package
# strip-nondeterminism), is set afterwards. Without Python 3 or, for the ZIP,
# strip-nondeterminism the packages are made, but not reproducibly.
find_package(Python3 COMPONENTS Interpreter)
find_program(STRIP_NONDETERMINISM strip-nondeterminism)
set(CPACK_SOURCE_DATE_EPOCH ${SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/packaging/cpack_epoch.cmake)
set(CPACK_REPRODUCIBLE_PYTHON "${Python3_EXECUTABLE}")
set(CPACK_REPRODUCIBLE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/packaging/reproducible_package.py)
set(CPACK_STRIP_NONDETERMINISM "${STRIP_NONDETERMINISM}")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/packaging/reproducible_package.cmake)
if(NOT Python3_Interpreter_FOUND OR NOT STRIP_NONDETERMINISM)
  message(WARNING "No Python 3 or strip-nondeterminism: the packages will not be reproducible")
endif()
