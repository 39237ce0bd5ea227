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
# and the fuzzers are left alone: their runtimes check more than this, and
# fortified libc calls would hide copies from AddressSanitizer.
#
# Windows programs get what the MinGW linker gives by default and the tests
# check: ASLR with high entropy and DEP (DYNAMIC_BASE, HIGH_ENTROPY_VA,
# NX_COMPAT).

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

if(WIN32 OR SANITIZE OR FUZZ)
  return()
endif()

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection -Wdate-time)
  string(MAKE_C_IDENTIFIER "have${flag}" have)
  check_cxx_compiler_flag(${flag} ${have})
  if(${have})
    add_compile_options(${flag})
  endif()
endforeach()

# -Werror=format-security only means something with -Wformat, which -Wall
# already turns on.
check_cxx_compiler_flag("-Wformat -Werror=format-security" have_format_security)
if(have_format_security)
  add_compile_options(-Wformat -Werror=format-security)
endif()

# Fortification needs the optimiser, and a compiler that defines its own
# level (Ubuntu's does) would warn of the redefinition.
set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")

foreach(flag -Wl,-z,relro -Wl,-z,now)
  string(MAKE_C_IDENTIFIER "have${flag}" have)
  check_linker_flag(CXX ${flag} ${have})
  if(${have})
    add_link_options(${flag})
  endif()
endforeach()
