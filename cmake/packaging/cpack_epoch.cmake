# Read by cpack before it makes a package: the build's time, which CPack
# gives the files in a .deb.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
# The package's architecture, for dpkg-shlibdeps (cmake/packaging/debian.cmake),
# over whatever dpkg-buildpackage exported for a build around this one. It reads
# the host from DEB_HOST_ARCH alone, and takes a DEB_TARGET_GNU_TYPE unlike
# the build machine's for a cross compiler's build, which this is not.
if(CPACK_DEBIAN_HOST_ARCH)
  set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_HOST_ARCH})
  unset(ENV{DEB_TARGET_GNU_TYPE})
endif()
# The RPM carries its own documents in place of the Debian ones
# (cmake/packaging/rpm.cmake).
if(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${CPACK_RPM_INSTALL_CMAKE_PROJECTS})
endif()
# What the programs embed, as their link recorded it (cmake/build/link_record.cmake):
# the RPM's License names every licence of it, and the .deb's Built-Using
# every source package of it, as Debian Policy 7.8 asks of a static link.
if(CPACK_KONSOLA_LINK_RECORD AND EXISTS "${CPACK_KONSOLA_LINK_RECORD}/licence")
  file(STRINGS "${CPACK_KONSOLA_LINK_RECORD}/licence" CPACK_RPM_PACKAGE_LICENSE LIMIT_COUNT 1)
  file(STRINGS "${CPACK_KONSOLA_LINK_RECORD}/built-using" built_using LIMIT_COUNT 1)
  if(built_using)
    # CPack writes no Built-Using: the field follows the line of Source,
    # which names the package's own source, as a source package's build would.
    set(CPACK_DEBIAN_PACKAGE_SOURCE "${CPACK_PACKAGE_NAME}\nBuilt-Using: ${built_using}")
  endif()
endif()
