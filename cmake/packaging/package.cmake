# What a Windows user downloads: one ZIP archive with both programs, their
# help in Polish and English, a README for Windows and the licence, made by
# `cpack` in the build tree.
include(${CMAKE_CURRENT_LIST_DIR}/windows_help.cmake)
# And in licenses\ the notices of what the programs embed, as their link
# recorded it (cmake/build/link_record.cmake): the Debian copyright files of
# the mingw-w64 runtime and of GCC, winpthreads' own, and the GCC Runtime
# Library Exception, as .txt files in Windows' line ends.
if(KONSOLA_LINK_RECORD)
  install(DIRECTORY ${KONSOLA_LINK_RECORD}/texts/ DESTINATION licenses)
endif()

# A release signs each program as CPack installs it for the ZIP and for the
# MSI, after CPack's strip, which would drop a signature, so that both carry
# the signed programs and nothing changes them afterwards. tools/release sets
# KONSOLA_SIGN_PROGRAM to the command that signs, in place, the file named
# after it; a plain `cpack` leaves the programs as built.
foreach(program morvik pellan)
  install(CODE "if(NOT \"\$ENV{KONSOLA_SIGN_PROGRAM}\" STREQUAL \"\")
  separate_arguments(sign UNIX_COMMAND \"\$ENV{KONSOLA_SIGN_PROGRAM}\")
  execute_process(COMMAND \${sign}
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${program}>\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
endforeach()

# Which Windows a download is for, in its name: win64 for x64, CMake's own
# name, and win-arm64 for ARM64, as Node.js names its Windows downloads; and
# the platform the MSI's summary information names (make_msi.cmake).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(ARM64|aarch64)$")
  set(CPACK_SYSTEM_NAME win-arm64)
  set(msi_platform Arm64)
else()
  set(CPACK_SYSTEM_NAME win64)
  set(msi_platform x64)
endif()
set(KONSOLA_WINDOWS_PACKAGE ${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})

set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
# The licence a generator shows or embeds, in place of CMake's own default.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(${CMAKE_CURRENT_LIST_DIR}/msi.cmake)
include(CPack)
