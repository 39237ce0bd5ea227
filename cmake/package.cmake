# What a Windows user downloads: one ZIP archive with both programs and the
# README, made by `cpack` in the build tree.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
