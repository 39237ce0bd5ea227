# Read by cpack before it makes a package: the build's time, which CPack
# gives the files in a .deb.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
