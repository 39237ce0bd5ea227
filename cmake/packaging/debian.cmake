# What a Linux user installs: the programs, their manual pages and what a
# desktop reads. `cmake --install` puts them into its prefix; `cpack -G DEB`
# makes the Debian package konsola_<version>_<architecture>.deb of the same
# files under /usr, and adds the licence and changelog in share/doc/konsola
# in Debian's formats, which only the project's own package carries: a
# distribution's package brings its own.
include(GNUInstallDirs)

set(doc_dir ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${doc_dir})

# The Debian copyright file carries LICENSE itself: the holders from its
# copyright line, and the permission text below it, indented, with its empty
# lines as " ." as that format wants.
file(READ ${license} license_text)
if(NOT license_text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no copyright line followed by the licence's text")
endif()
set(COPYRIGHT_HOLDERS "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" LICENSE_TEXT "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " LICENSE_TEXT " ${LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${doc_dir}/copyright @ONLY)

# The English manual pages, and the translated ones the build makes.
include(${CMAKE_CURRENT_LIST_DIR}/manuals.cmake)

# Manual pages and the changelog are installed compressed, as Debian wants
# them; -n leaves out the name and time, so that a build is reproducible.
# The translated pages lie in a folder of each language, as they install.
find_program(GZIP gzip REQUIRED)
set(compressed "")
set(to_compress packaging/changelog=${doc_dir}/changelog)
foreach(page ${MANUAL_PAGES})
  list(APPEND to_compress man/${page}=${doc_dir}/${page})
  foreach(language ${MANUAL_LANGUAGES})
    list(APPEND to_compress ${MANUAL_DIR}/${language}/${page}=${doc_dir}/${language}/${page})
  endforeach()
endforeach()
foreach(pair ${to_compress})
  string(REGEX REPLACE "=.*" "" source "${pair}")
  string(REGEX REPLACE ".*=" "" copy "${pair}")
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                     COMMAND ${GZIP} -9nf ${copy}
                     DEPENDS ${source}
                     COMMENT "Compressing ${source}"
                     VERBATIM)
  list(APPEND compressed ${copy}.gz)
endforeach()
add_custom_target(docs ALL DEPENDS ${compressed})

foreach(page ${MANUAL_PAGES})
  install(FILES ${doc_dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Beside the English page, where man-db finds the page of the user's
  # language: share/man/pl/man1 for Polish.
  foreach(language ${MANUAL_LANGUAGES})
    install(FILES ${doc_dir}/${language}/${page}.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man1)
  endforeach()
endforeach()
# Outside every plain install; the package adds this component below.
# The copyright file the package carries is the link record's, which adds
# what the programs embed (cmake/build/link_record.cmake), where there is one.
set(package_copyright ${doc_dir}/copyright)
if(KONSOLA_LINK_RECORD)
  set(package_copyright ${KONSOLA_LINK_RECORD}/copyright)
endif()
set(CPACK_KONSOLA_LINK_RECORD "${KONSOLA_LINK_RECORD}")
install(FILES ${package_copyright} ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian_docs EXCLUDE_FROM_ALL)
# The desktop entries, icons and AppStream metainfo.
include(${CMAKE_CURRENT_LIST_DIR}/desktop.cmake)
# What lintian must be told of the programs' linking.
include(${CMAKE_CURRENT_LIST_DIR}/lintian_overrides.cmake)

# A stripped install (the package's) also drops the compiler's .comment and
# the .note section, as Debian's dh_strip does: neither is of use to anyone
# running the programs, and lintian calls them unneeded.
foreach(program morvik pellan)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\${installed}\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console calculator and program launcher with Polish menus")
# The closing line feed is dropped by CPack, which would otherwise strip the
# indent of the last line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Two small interactive programs that talk Polish, written without diacritics,
through numbered menus, and read whole numbers from standard input, typed
ahead on one line or piped from a script:
  * morvik, a calculator: the four operations on two numbers, the largest
    of a count of numbers, and the area of six plane figures with a unit;
  * pellan, a launcher of the task manager, the system settings, a terminal
    and the file manager, which starts the desktop's own programs.
")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PRODUCT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries the programs load: none when they are
# linked fully static (KONSOLA_STATIC_RUNTIME, cmake/build/static_runtime.cmake),
# and libc6, libgcc-s1 and libstdc++6 when not.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package is for the architecture the compiler builds for, the Debian
# name of its target, and dpkg-shlibdeps is told that architecture
# (cmake/packaging/cpack_epoch.cmake sets DEB_HOST_ARCH). dpkg-architecture
# is asked with -f: without it, a DEB_HOST_ARCH in the environment is its
# answer whatever target it is given, and dpkg-buildpackage exports the
# build's own, so a cross tree built under it (as the package roots tests
# build theirs) made amd64 packages of ARM programs. Without
# dpkg-architecture, as outside Debian, CPack names the machine's own
# architecture.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE target
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(CMAKE_CROSSCOMPILING)
  find_program(DPKG_ARCHITECTURE dpkg-architecture REQUIRED)
else()
  find_program(DPKG_ARCHITECTURE dpkg-architecture)
endif()
if(DPKG_ARCHITECTURE)
  execute_process(COMMAND ${DPKG_ARCHITECTURE} -f -t${target} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_HOST_ARCH ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
# A cross-built package is linked fully static, and dpkg-shlibdeps finds it
# needs nothing. Of a cross build that loads shared libraries, it would read
# Debian's cross packages, which name themselves libc6:arm64 or
# libgcc-s1-arm64-cross, not what the target machine installs.
if(CMAKE_CROSSCOMPILING AND NOT KONSOLA_LINKING MATCHES "^static")
  message(FATAL_ERROR "A cross-built package must link everything in (it links "
                      "${KONSOLA_LINKING}): its dependencies cannot be computed here. Configure "
                      "with KONSOLA_STATIC_RUNTIME=ON and no sanitizers among the builder's flags.")
endif()
# What pellan starts on a desktop: xdg-open and the user's chosen terminal.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils, x-terminal-emulator")
# The same modes whatever the umask of the machine that builds the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
# One package of the whole install and the Debian documents.
set(CPACK_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} ${PROJECT_NAME} ALL /
                                 ${PROJECT_BINARY_DIR} ${PROJECT_NAME} debian_docs /)
# The RPM of the same files, made by `cpack -G RPM`.
include(${PROJECT_SOURCE_DIR}/cmake/packaging/rpm.cmake)
include(CPack)
