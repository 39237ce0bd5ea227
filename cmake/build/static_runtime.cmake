# How the Linux programs link their runtime.
#
# KONSOLA_STATIC_RUNTIME=ON (the default, what the project's own packages
# need): morvik and pellan are linked fully static, as static-pie where the
# C library has it (glibc's rcrt1.o: amd64 and arm64 on Debian) and plain
# -static where it does not (Debian's armhf glibc has no static-pie), so
# that one package runs on every C library from Debian 11's 2.31 on: a
# program linked against Debian 12's glibc needs its symbol versions (2.34
# for __libc_start_main, 2.36 for arc4random in the static libstdc++) and
# no older system has them. Building against an older glibc would need an
# older toolchain too. Measured (bench/README.md): a static-pie morvik
# starts in 0.4 of the instructions and two thirds of the time of the
# dynamic one, runs the script in the same time, and each program grows by
# 0.7 to 0.9 MB. Everything else the build links (tests, helpers) keeps the
# shared C library and links the C++ runtime in.
#
# KONSOLA_STATIC_RUNTIME=OFF links the shared libstdc++ and libgcc_s, as a
# distribution builds its packages.
#
# The sanitized and fuzzing builds keep their own runtimes, and so does a
# build whose builder's flags ask for a sanitizer (cmake/build/sanitizers.cmake):
# the sanitizers' runtimes cannot be linked into a static program. MinGW
# links -static in the top-level CMakeLists.txt whatever this says.
#
# konsola_link_runtime(<program>...) links the given programs accordingly.
# Sets KONSOLA_LINKING to "static-pie", "static", "runtime" (only the C++
# runtime linked in: not Linux, or no static C library) or "shared".

include(CheckLinkerFlag)

set(KONSOLA_LINKING shared)
if(KONSOLA_STATIC_RUNTIME AND NOT (WIN32 OR APPLE OR KONSOLA_SANITIZED)
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(KONSOLA_LINKING runtime)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # With PIE on (cmake/build/hardening.cmake), static-pie: it needs glibc's
    # rcrt1.o and a libc.a that relocates itself.
    if(CMAKE_POSITION_INDEPENDENT_CODE OR " ${CMAKE_EXE_LINKER_FLAGS} " MATCHES " -pie ")
      set(CMAKE_REQUIRED_FLAGS -fPIE)
      check_linker_flag(CXX -static-pie have_static_pie)
      unset(CMAKE_REQUIRED_FLAGS)
      if(have_static_pie)
        set(KONSOLA_LINKING static-pie)
      endif()
    endif()
    # Else plain -static, which needs libc.a (Debian's libc6-dev has it);
    # without it, only the C++ runtime is linked in.
    if(KONSOLA_LINKING STREQUAL "runtime")
      check_linker_flag(CXX -static have_static)
      if(have_static)
        set(KONSOLA_LINKING static)
      else()
        message(WARNING "No static C library: the programs will need the C library's version "
                        "they were built with")
      endif()
    endif()
  endif()
endif()
if(KONSOLA_STATIC_RUNTIME AND KONSOLA_BUILDER_SANITIZERS AND NOT (WIN32 OR APPLE))
  list(JOIN KONSOLA_BUILDER_SANITIZERS ", " names)
  message(STATUS "morvik and pellan link: ${KONSOLA_LINKING}, not static, for the builder's "
                 "sanitizers (${names}), whose runtimes are shared libraries")
else()
  message(STATUS "morvik and pellan link: ${KONSOLA_LINKING}")
endif()

# Not for a fully static program: g++ ends -static-libstdc++'s libraries
# with -Bdynamic, which would link the C library shared into it, without a
# loader to load it.
if(NOT KONSOLA_LINKING STREQUAL "shared")
  set(fully_static "$<BOOL:$<TARGET_PROPERTY:KONSOLA_FULLY_STATIC>>")
  add_link_options("$<$<NOT:${fully_static}>:-static-libstdc++;-static-libgcc>")
endif()

function(konsola_link_runtime)
  foreach(program ${ARGN})
    if(KONSOLA_LINKING MATCHES "^static")
      set_property(TARGET ${program} PROPERTY KONSOLA_FULLY_STATIC ON)
    endif()
    if(KONSOLA_LINKING STREQUAL "static-pie")
      # Not POSITION_INDEPENDENT_CODE, whose -pie would come last on the
      # line and make a dynamic program of it.
      set_property(TARGET ${program} PROPERTY POSITION_INDEPENDENT_CODE)
      target_compile_options(${program} PRIVATE -fPIE)
      target_link_options(${program} PRIVATE -static-pie)
    elseif(KONSOLA_LINKING STREQUAL "static")
      target_link_options(${program} PRIVATE -static)
    endif()
  endforeach()
endfunction()
