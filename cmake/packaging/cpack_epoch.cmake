# Read by cpack before it makes a package: the build's time, which CPack
# gives the files in a .deb.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
# A cross build's architecture, for dpkg-shlibdeps (cmake/packaging/debian.cmake).
if(CPACK_DEBIAN_HOST_ARCH)
  set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_HOST_ARCH})
  # CPack runs this in place of dpkg-shlibdeps, having found it set.
  if(CPACK_DEBIAN_CROSS_SHLIBDEPS)
    set(SHLIBDEPS_EXECUTABLE ${CPACK_DEBIAN_CROSS_SHLIBDEPS})
  endif()
endif()
