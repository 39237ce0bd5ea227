# The help of the Windows download, the ZIP and the MSI alike: each manual
# page as HTML, made by mandoc from the pages the build made
# (cmake/packaging/manuals.cmake), in Polish in pomoc\ and in English in
# help\, each folder with its index (packaging/windows/); README.html,
# written for a Windows user, in place of README.md, whose links name files
# the download lacks; and the licence as LICENSE.txt, which Windows opens.
# All of it is made once into WINDOWS_HELP_DIR, and both packages take it
# from there: WINDOWS_HELP_FILES lists it, by its path in the package.
include(${CMAKE_CURRENT_LIST_DIR}/manuals.cmake)
find_program(MANDOC mandoc REQUIRED)
set(WINDOWS_HELP_DIR ${PROJECT_BINARY_DIR}/windows_help)
# Each language and its folder.
set(windows_help_folders en=help pl=pomoc)

set(WINDOWS_HELP_FILES README.html LICENSE.txt)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.html.in
               ${WINDOWS_HELP_DIR}/README.html @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${WINDOWS_HELP_DIR}/LICENSE.txt COPYONLY)
set(html_pages "")
foreach(pair ${windows_help_folders})
  string(REGEX REPLACE "=.*" "" language ${pair})
  string(REGEX REPLACE ".*=" "" folder ${pair})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/${folder}/index.html.in
                 ${WINDOWS_HELP_DIR}/${folder}/index.html @ONLY)
  list(APPEND WINDOWS_HELP_FILES ${folder}/index.html)
  foreach(page ${MANUAL_PAGES})
    if(language STREQUAL "en")
      set(source ${PROJECT_SOURCE_DIR}/man/${page})
    else()
      set(source ${MANUAL_DIR}/${language}/${page})
    endif()
    get_filename_component(name ${page} NAME_WE)
    set(html ${WINDOWS_HELP_DIR}/${folder}/${name}.html)
    add_custom_command(OUTPUT ${html}
                       COMMAND ${CMAKE_COMMAND} -DMANDOC=${MANDOC} -DPAGE=${source}
                               -DHTML=${html} -DLANGUAGE=${language}
                               -P ${CMAKE_CURRENT_LIST_DIR}/html_manual.cmake
                       DEPENDS ${source} ${CMAKE_CURRENT_LIST_DIR}/html_manual.cmake
                       COMMENT "Making ${folder}/${name}.html"
                       VERBATIM)
    list(APPEND html_pages ${html})
    list(APPEND WINDOWS_HELP_FILES ${folder}/${name}.html)
  endforeach()
endforeach()
add_custom_target(windows_help ALL DEPENDS ${html_pages})

foreach(file ${WINDOWS_HELP_FILES})
  get_filename_component(folder ${file} DIRECTORY)
  install(FILES ${WINDOWS_HELP_DIR}/${file} DESTINATION ./${folder})
endforeach()
