# The sanitizers the builder's own flags ask for. Debian's
# DEB_BUILD_MAINT_OPTIONS=sanitize=+address,+undefined puts -fsanitize=address
# and -fsanitize=undefined into CXXFLAGS and LDFLAGS, and a developer may put
# them there by hand. CMake seeds CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS
# from those on the first configure (debhelper appends CPPFLAGS first), and
# both reach every link line. CFLAGS reaches nothing: there is no C code.
#
# Sets KONSOLA_BUILDER_SANITIZERS to their names, in the order given, a later
# -fno-sanitize= taking back an earlier one, and KONSOLA_SANITIZED where the
# programs are built with any sanitizer, the builder's or the project's own
# (SANITIZE, FUZZ). A sanitized build gets neither the project's hardening
# (cmake/build/hardening.cmake) nor its static runtime
# (cmake/build/static_runtime.cmake): the sanitizers' runtimes are shared
# libraries and check more than hardening does, and a static program cannot
# load them (libubsan.a linked into one leaves __dynamic_cast undefined).

separate_arguments(builder_words UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
set(KONSOLA_BUILDER_SANITIZERS "")
foreach(word IN LISTS builder_words)
  if(word MATCHES "^-f(no-)?sanitize=(.+)$")
    string(REPLACE "," ";" names "${CMAKE_MATCH_2}")
    if(NOT CMAKE_MATCH_1)
      list(APPEND KONSOLA_BUILDER_SANITIZERS ${names})
    elseif("all" IN_LIST names)
      set(KONSOLA_BUILDER_SANITIZERS "")
    else()
      list(REMOVE_ITEM KONSOLA_BUILDER_SANITIZERS ${names})
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES KONSOLA_BUILDER_SANITIZERS)

set(KONSOLA_SANITIZED OFF)
if(SANITIZE OR FUZZ OR KONSOLA_BUILDER_SANITIZERS)
  set(KONSOLA_SANITIZED ON)
endif()
