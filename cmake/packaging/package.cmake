# What a Windows user downloads: one ZIP archive with both programs, the
# README and the licence, made by `cpack` in the build tree.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
# The licence a generator shows or embeds, in place of CMake's own default.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(${CMAKE_CURRENT_LIST_DIR}/msi.cmake)
include(CPack)
