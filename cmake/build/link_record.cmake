# What the linker puts into the programs, recorded by the link itself, and
# the notices that follow from it: the Debian package's Built-Using, its
# copyright file, the RPM's License and the texts every download carries
# (cmake/build/link_record.py). Each program's link writes its map
# (ld -Map) into links/; the record is remade whenever a program is, so a
# library newly linked in shows up in every notice without anyone naming it.
#
# konsola_record_links(<program>...) records the given programs. Sets
# KONSOLA_LINK_RECORD, the folder of the record, or leaves it empty where
# there is no Python to write one.

set(KONSOLA_LINK_RECORD "")
function(konsola_record_links)
  if(NOT Python3_Interpreter_FOUND)
    message(WARNING "No Python 3: the packages will not name the libraries linked in")
    return()
  endif()
  set(record ${PROJECT_BINARY_DIR}/links)
  file(MAKE_DIRECTORY ${record})
  set(programs "")
  foreach(program ${ARGN})
    target_link_options(${program} PRIVATE "LINKER:-Map=${record}/${program}.map")
    list(APPEND programs ${program}=${record}/${program}.map)
  endforeach()
  if(CMAKE_CXX_COMPILER_TARGET)
    # clang, told its target (cmake/toolchains/aarch64-w64-mingw32.cmake).
    set(target ${CMAKE_CXX_COMPILER_TARGET})
  else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE target
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(options --project ${PROJECT_NAME} --version ${PROJECT_VERSION}
              --homepage ${PRODUCT_HOMEPAGE} --target ${target})
  set(libc_packages "")
  if(KONSOLA_LIBC_ROOT)
    set(libc_packages ${KONSOLA_LIBC_ROOT}/packages.json)
    list(APPEND options --packages ${libc_packages})
  elseif(KONSOLA_MINGW_ARM64)
    # The runtime the Windows ARM64 toolchain built, by its sources.
    set(libc_packages ${KONSOLA_MINGW_ARM64}/packages.json)
    list(APPEND options --packages ${libc_packages})
  endif()
  if(WIN32)
    list(APPEND options --windows)
  else()
    list(APPEND options --copyright ${PROJECT_BINARY_DIR}/doc/copyright)
  endif()
  add_custom_command(OUTPUT ${record}/links.json ${record}/built-using ${record}/licence
                     COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/link_record.py
                             --out ${record} --licence ${PRODUCT_LICENSE} ${options} ${programs}
                     DEPENDS ${ARGN} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/link_record.py
                             ${libc_packages}
                     COMMENT "Recording what the linker put into the programs"
                     VERBATIM)
  add_custom_target(link_record ALL DEPENDS ${record}/links.json)
  set(KONSOLA_LINK_RECORD ${record} PARENT_SCOPE)
endfunction()
