# The manual pages every package carries: the English ones of man/ as they
# are, and the Polish ones, which po4a makes from them and man/po/pl.po
# (man/po4a.cfg) into <build>/man/pl, never into the source tree. Each
# package takes them from there: the Linux ones compressed
# (cmake/packaging/debian.cmake), the Windows ones as HTML
# (cmake/packaging/package.cmake).
find_program(PO4A po4a REQUIRED)
set(MANUAL_PAGES morvik.1 pellan.1)
set(MANUAL_LANGUAGES pl)
set(MANUAL_DIR ${PROJECT_BINARY_DIR}/man)

set(translated_pages "")
set(translation_sources ${PROJECT_SOURCE_DIR}/man/po4a.cfg)
foreach(language ${MANUAL_LANGUAGES})
  list(APPEND translation_sources ${PROJECT_SOURCE_DIR}/man/po/${language}.po
                                  ${PROJECT_SOURCE_DIR}/man/po/${language}.add)
  foreach(page ${MANUAL_PAGES})
    list(APPEND translated_pages ${MANUAL_DIR}/${language}/${page})
  endforeach()
endforeach()
foreach(page ${MANUAL_PAGES})
  list(APPEND translation_sources ${PROJECT_SOURCE_DIR}/man/${page})
endforeach()
add_custom_command(OUTPUT ${translated_pages}
                   COMMAND ${CMAKE_COMMAND} -DPO4A=${PO4A} -DSOURCE=${PROJECT_SOURCE_DIR}/man
                           -DDESTINATION=${MANUAL_DIR}
                           -P ${CMAKE_CURRENT_LIST_DIR}/translate_manuals.cmake
                   DEPENDS ${translation_sources} ${CMAKE_CURRENT_LIST_DIR}/translate_manuals.cmake
                   COMMENT "Translating the manual pages with po4a"
                   VERBATIM)
add_custom_target(translated_manuals ALL DEPENDS ${translated_pages})
