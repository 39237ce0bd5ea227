# Run by cpack after it made the packages: each .deb and ZIP is rewritten so
# that nothing in it depends on the machine, the user or the time of the
# build.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.(deb|zip)$")
    execute_process(COMMAND ${CPACK_REPRODUCIBLE_PYTHON} ${CPACK_REPRODUCIBLE_SCRIPT}
                            ${package} ${CPACK_SOURCE_DATE_EPOCH}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
