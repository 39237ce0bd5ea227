# The hardening a distribution builds its programs with, set here so that a
# build outside Debian gets it too. The list is what Debian 12's
# `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` gives on amd64,
# and the two flags newer Debian and Ubuntu releases add:
#
# | flag                                    | what it does                               |
# |-----------------------------------------|--------------------------------------------|
# | PIE (-fPIE, -pie)                       | the program loads at a random address      |
# | -fstack-protector-strong                | a canary in frames with arrays or locals   |
# |                                         | whose address is taken                     |
# | -Wformat -Werror=format-security        | no format string from data                 |
# | -D_FORTIFY_SOURCE=2                     | checked libc copies where a size is known  |
# | -Wdate-time                             | no __DATE__ or __TIME__, which would make  |
# |                                         | each build differ                          |
# | -Wl,-z,relro -Wl,-z,now                 | relocations bound at start, then read-only |
# | -fstack-clash-protection (added)        | large frames are probed page by page       |
# | -fcf-protection (added)                 | Intel CET branch and return markers        |
#
# A flag the compiler or linker lacks is skipped. Builds under the sanitizers
# and the fuzzers are left alone, the builder's sanitizers as much as SANITIZE
# (cmake/build/sanitizers.cmake): their runtimes check more than this, and
# fortified libc calls would hide copies from AddressSanitizer.
#
# The builder's flags win. KONSOLA_HARDENING=OFF adds none of these. With it
# on, a flag is left out when the builder's own (CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS, which CMake seeds from CXXFLAGS and LDFLAGS on the
# first configure, and to which debhelper's cmake build system appends
# CPPFLAGS) already say anything of its kind, either way: -fstack-protector
# or -fno-stack-protector, -fcf-protection=none, -Wl,-z,lazy, dpkg's
# no-pie specs (hardening=-pie). _FORTIFY_SOURCE is defined only where
# neither those flags nor the compiler itself (Ubuntu's does, at 3 since
# 24.04) define it, so a level already set is never lowered.
#
# Windows programs get what the MinGW linker gives by default and the tests
# check: ASLR with high entropy and DEP (DYNAMIC_BASE, HIGH_ENTROPY_VA,
# NX_COMPAT).

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

if(WIN32 OR KONSOLA_SANITIZED OR NOT KONSOLA_HARDENING)
  return()
endif()

# hardening_given(<out> <flags> <regex>): whether the builder's <flags> hold
# a flag matching <regex>, a whole word.
function(hardening_given out flags regex)
  if(" ${flags} " MATCHES "[ \t](${regex})[ \t]")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()
set(builder_compile "${CMAKE_CXX_FLAGS}")
set(builder_link "${CMAKE_EXE_LINKER_FLAGS}")

hardening_given(pie_given "${builder_compile} ${builder_link}"
                "-f(no-)?(pie|PIE|pic|PIC)|-(no-|static-)?pie|-specs=[^ ]*pie[^ ]*")
if(NOT pie_given)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

# Each compile flag, and what the builder may say of its kind.
set(compile_flags
    "-fstack-protector-strong|-f(no-)?stack-protector(-[a-z]+)?"
    "-fstack-clash-protection|-f(no-)?stack-clash-protection"
    "-fcf-protection|-f(no-)?cf-protection(=[a-z]+)?"
    "-Wdate-time|-W(no-)?(error=)?date-time")
foreach(entry ${compile_flags})
  string(REPLACE "|" ";" entry "${entry}")
  list(POP_FRONT entry flag)
  list(JOIN entry "|" kind)
  hardening_given(given "${builder_compile}" "${kind}")
  string(MAKE_C_IDENTIFIER "have${flag}" have)
  check_cxx_compiler_flag(${flag} ${have})
  if(${have} AND NOT given)
    add_compile_options(${flag})
  endif()
endforeach()

# -Werror=format-security only means something with -Wformat, which -Wall
# already turns on.
hardening_given(format_given "${builder_compile}"
                "-W(no-)?format|-W(no-)?(error=)?format-security")
check_cxx_compiler_flag("-Wformat -Werror=format-security" have_format_security)
if(have_format_security AND NOT format_given)
  add_compile_options(-Wformat -Werror=format-security)
endif()

# Fortification needs the optimiser, and is not defined over a level the
# builder or the compiler already set.
hardening_given(fortify_given "${builder_compile}" "-[DU]_FORTIFY_SOURCE(=[^ ]*)?")
if(NOT fortify_given)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -O2)
  check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE
#error the compiler defines _FORTIFY_SOURCE
#endif
int main() { return 0; }" fortify_not_predefined)
  unset(CMAKE_REQUIRED_FLAGS)
  if(fortify_not_predefined)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  endif()
endif()

foreach(entry "-Wl,-z,relro|-Wl,([^ \t]*,)?-z,(no)?relro(,[^ \t]*)?"
              "-Wl,-z,now|-Wl,([^ \t]*,)?-z,(now|lazy)(,[^ \t]*)?")
  string(REPLACE "|" ";" entry "${entry}")
  list(POP_FRONT entry flag)
  list(JOIN entry "|" kind)
  hardening_given(given "${builder_link}" "${kind}")
  string(MAKE_C_IDENTIFIER "have${flag}" have)
  check_linker_flag(CXX ${flag} ${have})
  if(${have} AND NOT given)
    add_link_options(${flag})
  endif()
endforeach()
