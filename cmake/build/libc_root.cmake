# KONSOLA_LIBC_ROOT: a folder where Debian's libc6-dev, libc6 and
# linux-libc-dev of one glibc are unpacked for the architecture built
# (tools/libc, which tools/release runs, so that every Linux program of a
# release embeds that one glibc). The build then takes the C library's and
# the kernel's headers, start files and static libraries from there in place
# of the compiler's own copy, which for Debian's cross compilers is an older
# glibc than the archive's: the compiler's search list for headers, with its
# C library folders replaced by the root's (-nostdinc, then each folder in
# order), and the root's library folder searched first (-B), for the start
# files and libraries alike. Empty, as in every build but a release's, the
# compiler's own C library is linked.

set(KONSOLA_LIBC_ROOT "" CACHE PATH
    "A folder of Debian's libc6-dev and linux-libc-dev unpacked, linked in place of the \
compiler's own C library (tools/libc)")
if(NOT KONSOLA_LIBC_ROOT OR WIN32)
  return()
endif()
if(NOT EXISTS ${KONSOLA_LIBC_ROOT}/packages.json)
  message(FATAL_ERROR "KONSOLA_LIBC_ROOT ${KONSOLA_LIBC_ROOT} holds no packages.json: "
                      "make it with tools/libc")
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch OUTPUT_VARIABLE libc_multiarch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(libc_lib ${KONSOLA_LIBC_ROOT}/usr/lib/${libc_multiarch})
if(NOT EXISTS ${libc_lib}/libc.a)
  message(FATAL_ERROR "KONSOLA_LIBC_ROOT ${KONSOLA_LIBC_ROOT} has no ${libc_multiarch} libc.a")
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -xc++ -E -v /dev/null
                OUTPUT_QUIET ERROR_VARIABLE libc_search COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "#include <...> search starts here:\n(.*)\nEnd of search list" libc_search
       "${libc_search}")
string(REPLACE "\n" ";" libc_search "${CMAKE_MATCH_1}")
set(libc_includes "")
foreach(folder IN LISTS libc_search)
  string(STRIP "${folder}" folder)
  get_filename_component(folder "${folder}" ABSOLUTE)
  # A C library's folder holds features.h, or its multiarch one gnu/stubs.h.
  if(EXISTS ${folder}/features.h OR EXISTS ${folder}/gnu/stubs.h)
    set(folder ${KONSOLA_LIBC_ROOT}/usr/include/${libc_multiarch}
               ${KONSOLA_LIBC_ROOT}/usr/include)
  endif()
  foreach(kept IN LISTS folder)
    if(NOT kept IN_LIST libc_includes)
      list(APPEND libc_includes ${kept})
    endif()
  endforeach()
endforeach()
add_compile_options(-nostdinc)
foreach(folder IN LISTS libc_includes)
  add_compile_options("SHELL:-isystem ${folder}")
endforeach()
add_link_options(-B${libc_lib}/)
message(STATUS "The C library: ${KONSOLA_LIBC_ROOT}")
