# Cross-builds the Windows programs for ARM64 with Debian's clang and lld and
# the runtime that tools/mingw-arm64 builds from Debian's source packages:
# mingw-w64 on the UCRT, compiler-rt's builtins, libunwind, libc++abi and
# libc++, all linked in statically. KONSOLA_MINGW_ARM64 names the toolchain's
# folder; without it the script is run here, and keeps the toolchain in
# build/toolchains of the source tree for the next configure.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)

set(KONSOLA_MINGW_ARM64 "" CACHE PATH "The Windows ARM64 toolchain tools/mingw-arm64 made")
# try_compile's projects are given it too, rather than run the script again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KONSOLA_MINGW_ARM64)
if(NOT KONSOLA_MINGW_ARM64)
  get_filename_component(top "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
  message(STATUS "Making the Windows ARM64 toolchain (tools/mingw-arm64), once")
  execute_process(COMMAND "${top}/tools/mingw-arm64" "${top}/build/toolchains"
                  OUTPUT_VARIABLE made ERROR_VARIABLE said RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "No Windows ARM64 toolchain: ${said}")
  endif()
  set(KONSOLA_MINGW_ARM64 "${made}" CACHE PATH "The Windows ARM64 toolchain tools/mingw-arm64 made"
      FORCE)
endif()
file(READ "${KONSOLA_MINGW_ARM64}/toolchain.json" toolchain)
string(JSON llvm GET "${toolchain}" llvm)
string(JSON resource GET "${toolchain}" resource)
string(JSON mingw_triple GET "${toolchain}" target)

set(CMAKE_CXX_COMPILER "${llvm}/clang++")
set(CMAKE_CXX_COMPILER_TARGET ${mingw_triple})
set(CMAKE_SYSROOT "${KONSOLA_MINGW_ARM64}")
set(CMAKE_AR "${llvm}/llvm-ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${llvm}/llvm-ranlib" CACHE FILEPATH "")
set(CMAKE_OBJDUMP "${llvm}/llvm-objdump" CACHE FILEPATH "")
set(CMAKE_STRIP "${llvm}/llvm-strip" CACHE FILEPATH "")
# llvm-windres preprocesses with the clang beside it, for the target given.
set(CMAKE_RC_COMPILER "${llvm}/llvm-windres")
# The resources are UTF-8 (cmake/build/version.rc.in), which llvm-windres
# must be told: it reads them in Windows-1252 by default, whatever their
# #pragma code_page says.
set(CMAKE_RC_FLAGS_INIT
    "--target=${mingw_triple} --preprocessor-arg=--sysroot=${KONSOLA_MINGW_ARM64} --codepage=65001")
set(CMAKE_CXX_FLAGS_INIT "-resource-dir=${KONSOLA_MINGW_ARM64}/${resource} -stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-rtlib=compiler-rt -unwindlib=libunwind -fuse-ld=lld")

# Nothing from the build machine's own libraries or packages may be found.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
