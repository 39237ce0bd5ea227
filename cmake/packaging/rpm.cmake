# The RPM package, konsola-<version>-1.<architecture>.rpm, made by `cpack -G
# RPM` in a Linux tree (rpmbuild, Debian package rpm) from the same install
# as the .deb: the programs, their manual pages and what a desktop reads,
# under /usr. In place of the Debian documents it carries what an RPM
# carries: the licence as %license in share/licenses/konsola, and the
# changelog in its header, converted from packaging/changelog. It is for
# Fedora, RHEL and its rebuilds, and openSUSE.

# rpm's names for the architectures the project builds for, by their
# Debian names (rpm's rpmrc and Fedora's and openSUSE's repositories use
# these): Debian's armhf, ARMv7 with VFPv3, is rpm's armv7hl.
set(rpm_architectures amd64=x86_64 arm64=aarch64 armhf=armv7hl)
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(debian_architecture ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
else()
  find_program(DPKG dpkg)
  if(DPKG)
    execute_process(COMMAND ${DPKG} --print-architecture OUTPUT_VARIABLE debian_architecture
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endif()
set(CPACK_RPM_PACKAGE_ARCHITECTURE "")
foreach(pair IN LISTS rpm_architectures)
  if(pair MATCHES "^${debian_architecture}=(.+)$")
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${CMAKE_MATCH_1})
  endif()
endforeach()
# Elsewhere rpmbuild's own name for the machine it runs on.
if(NOT CPACK_RPM_PACKAGE_ARCHITECTURE)
  unset(CPACK_RPM_PACKAGE_ARCHITECTURE)
endif()

set(CPACK_RPM_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
# The licence by its SPDX name, which Fedora and openSUSE both use: the
# project's, and with a link record (cmake/build/link_record.cmake), whose
# expression cmake/packaging/cpack_epoch.cmake takes when the package is
# made, that of all the programs embed.
set(CPACK_RPM_PACKAGE_LICENSE ${PRODUCT_LICENSE})
set(CPACK_RPM_PACKAGE_URL ${PRODUCT_HOMEPAGE})
# Who made the package: the .deb's maintainer, of packaging/changelog.
set(CPACK_PACKAGE_CONTACT "${PRODUCT_MAINTAINER}")
set(CPACK_RPM_PACKAGE_SUMMARY "${konsola_SUMMARY}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")

# The licence, installed for the RPM alone: a plain install has LICENSE
# nowhere, and the .deb carries it as its Debian copyright file.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME}
        COMPONENT rpm_docs EXCLUDE_FROM_ALL)
set(CPACK_RPM_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} ${PROJECT_NAME} ALL /
                                     ${PROJECT_BINARY_DIR} ${PROJECT_NAME} rpm_docs /)
set(CPACK_RPM_USER_FILELIST
    "%license /usr/${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME}/LICENSE")

# The directories a system's own base package owns (Fedora's and
# openSUSE's filesystem): the package puts files into them but does not own
# them. It owns every other directory it makes, the icon theme's among them,
# which it shares with hicolor-icon-theme where that is installed, so that
# removing it leaves none behind.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/icons /usr/share/licenses /usr/share/man
    /usr/share/man/man1 /usr/share/metainfo)
# The manual pages' folders of each language are the base package's too.
foreach(language ${MANUAL_LANGUAGES})
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man/${language}
                                                            /usr/share/man/${language}/man1)
endforeach()

# packaging/changelog in rpm's form: each entry headed "* <day> <date>
# <maintainer> - <version>-<release>", each item of it a line "- ...", with
# the Debian entry's continuation lines as they are, indented by two.
set(rpm_changelog "")
# Kept out of the list of entries: a semicolon would split one.
string(ASCII 31 semicolon)
string(REPLACE ";" "${semicolon}" entries_text "${PRODUCT_CHANGELOG}")
string(STRIP "${entries_text}" entries_text)
string(REPLACE "\n\n" ";" changelog_entries "${entries_text}")
foreach(entry IN LISTS changelog_entries)
  set(fields "")
  foreach(field Version Maintainer Date)
    if(NOT entry MATCHES "(^|\n)${field}: ([^\n]+)")
      message(FATAL_ERROR "packaging/changelog: an entry without ${field}:\n${entry}")
    endif()
    set(${field} "${CMAKE_MATCH_2}")
  endforeach()
  if(NOT Date MATCHES "^([A-Z][a-z][a-z]), +([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    message(FATAL_ERROR "packaging/changelog: cannot read the date ${Date}")
  endif()
  set(weekday "${CMAKE_MATCH_1}")
  set(day "${CMAKE_MATCH_2}")
  set(month "${CMAKE_MATCH_3}")
  set(year "${CMAKE_MATCH_4}")
  if(day MATCHES "^[0-9]$")
    set(day "0${day}")
  endif()
  # The entry's lines, after its first, each indented by one space more
  # than in the changelog; " ." stands for an empty line. Line by line: a
  # regular expression's ^ matches anew where its last match ended.
  string(REGEX REPLACE "^.*\nChanges:\n[^\n]*\n" "" changes "${entry}")
  string(REPLACE "\n" ";" lines "${changes}")
  set(body "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^   \\* (.*)$")
      string(APPEND body "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^   (.+)$")
      string(APPEND body "${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  # A per cent sign starts a macro in what rpmbuild reads.
  string(REPLACE "%" "%%" body "${body}")
  string(REPLACE "${semicolon}" ";" body "${body}")
  string(APPEND rpm_changelog "* ${weekday} ${month} ${day} ${year} ${Maintainer} - "
                              "${Version}-${CPACK_RPM_PACKAGE_RELEASE}\n${body}\n")
endforeach()
string(REGEX REPLACE "\n$" "" rpm_changelog "${rpm_changelog}")
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/packaging/rpm/changelog)
file(CONFIGURE OUTPUT ${CPACK_RPM_CHANGELOG_FILE} CONTENT "${rpm_changelog}\n")

set(CPACK_RPM_USER_BINARY_SPECFILE ${PROJECT_SOURCE_DIR}/packaging/rpm/${PROJECT_NAME}.rpmbuild.in)
set(CPACK_RPM_COMPRESSION_TYPE xz)
set(rpm_defines
    # The same bytes from every build: the build time and every file's time
    # are SOURCE_DATE_EPOCH (cmake/cpack_epoch.cmake sets it for rpmbuild),
    # and the build host is no machine's name.
    "%define use_source_date_epoch_as_buildtime 1"
    "%define clamp_mtime_to_source_date_epoch 1"
    "%define _buildhost reproducible"
    # The files as the .deb has them, already stripped and compressed, and
    # no links to them under /usr/lib/.build-id, which no other package of
    # the project has.
    "%define __os_install_post %{nil}"
    "%define _build_id_links none"
    "%define debug_package %{nil}")
if(KONSOLA_LINKING MATCHES "^static")
  # rpm's elfdeps asks for a C library with GNU hash tables of any program
  # that has them, rtld(GNU_HASH); a fully static program loads no library.
  list(APPEND rpm_defines "%global __requires_exclude ^rtld[(]GNU_HASH[)]$")
endif()
list(JOIN rpm_defines "\n" CPACK_RPM_SPEC_MORE_DEFINE)
