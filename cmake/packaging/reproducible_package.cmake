# Run by cpack after it made the packages: each .deb and ZIP is rewritten so
# that nothing in it depends on the machine, the user or the time of the
# build: a ZIP by strip-nondeterminism, a .deb, which it does not take, by
# reproducible_package.py.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$" AND CPACK_REPRODUCIBLE_PYTHON)
    execute_process(COMMAND ${CPACK_REPRODUCIBLE_PYTHON} ${CPACK_REPRODUCIBLE_SCRIPT}
                            ${package} ${CPACK_SOURCE_DATE_EPOCH}
                    COMMAND_ERROR_IS_FATAL ANY)
  elseif(package MATCHES "\\.zip$" AND CPACK_STRIP_NONDETERMINISM)
    execute_process(COMMAND ${CPACK_STRIP_NONDETERMINISM} --timestamp ${CPACK_SOURCE_DATE_EPOCH}
                            ${package}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
