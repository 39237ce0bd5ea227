# The lintian tags that the way the programs are linked must raise, with
# the reason, in the package's own overrides file
# (/usr/share/lintian/overrides/konsola), lintian's mechanism for them.
# Nothing where the programs load the shared C library: then no tag needs
# an override. KONSOLA_LINKING is set by cmake/build/static_runtime.cmake.
# string(CONCAT) and string(APPEND), not a list: the reasons hold semicolons.
string(CONCAT lintian_reason
    "# morvik and pellan are linked fully static on purpose, so that one package runs\n"
    "# on every Debian release from 11 (glibc 2.31) on; see docs/building.md in the\n"
    "# source, \"Which package for which machine\".\n")
if(KONSOLA_LINKING STREQUAL "static-pie")
  set(lintian_tag shared-library-lacks-prerequisites)
  string(APPEND lintian_reason
       "# lintian takes a static-pie program (ELF type DYN with no interpreter) for a\n"
       "# shared library that names no libraries; it is a position-independent program\n"
       "# that needs none.\n")
elseif(KONSOLA_LINKING STREQUAL "static")
  set(lintian_tag statically-linked-binary)
  string(APPEND lintian_reason
       "# This architecture's glibc has no static-pie (no rcrt1.o), so they are static\n"
       "# programs at a fixed address.\n")
else()
  return()
endif()
set(lintian_overrides ${PROJECT_BINARY_DIR}/lintian/konsola)
set(lintian_text "${lintian_reason}")
foreach(program morvik pellan)
  string(APPEND lintian_text "${PROJECT_NAME}: ${lintian_tag} [usr/bin/${program}]\n")
endforeach()
file(CONFIGURE OUTPUT ${lintian_overrides} CONTENT "${lintian_text}")
# Only the project's own package is checked by lintian: a plain install and
# a distribution's package leave it out.
install(FILES ${lintian_overrides} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        COMPONENT debian_docs EXCLUDE_FROM_ALL)
