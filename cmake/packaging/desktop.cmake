# Where a Linux desktop finds the programs: for each, a desktop entry in
# share/applications, its icon in the hicolor theme and AppStream metainfo in
# share/metainfo, all three under the program's reverse-DNS ID (<program>_ID).
# They are made from the templates in packaging/desktop and packaging/appstream
# with the texts of packaging/descriptions.cmake and the releases of the
# changelog, so that they say what the Windows resources say. The metainfo's
# own licence (metadata_license) is MIT like the rest: AppStream takes it as
# permissive, and it agrees with the package's copyright file, which says
# Expat, Debian's name for it, of every file.
#
# The .deb needs no maintainer scripts for them: Debian's desktop-file-utils
# and hicolor-icon-theme declare triggers on /usr/share/applications and
# /usr/share/icons/hicolor and rebuild their caches when a package installs
# files there; AppStream reads share/metainfo itself when it refreshes.

# The menu a desktop puts each program in: freedesktop.org's registered menu
# categories, a main category first (Utility is "Accessories",
# System "System Tools"), then additional ones; Calculator belongs under
# Utility, and ConsoleOnly says the program only works in a terminal.
set(morvik_CATEGORIES Utility Calculator ConsoleOnly)
set(pellan_CATEGORIES System ConsoleOnly)

set(desktop_dir ${PROJECT_BINARY_DIR}/desktop)

# xml_elements(<out> <element> <indent> <lang> <texts>...) writes one
# <element> a line for each text, in language <lang> unless that is empty.
function(xml_elements out element indent lang)
  set(attributes "")
  if(lang)
    set(attributes " xml:lang=\"${lang}\"")
  endif()
  set(lines "")
  foreach(text IN LISTS ARGN)
    xml_text(text "${text}")
    list(APPEND lines "${indent}<${element}${attributes}>${text}</${element}>")
  endforeach()
  list(JOIN lines "\n" lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

set(releases "")
foreach(release IN LISTS PRODUCT_RELEASES)
  string(REPLACE "|" ";" release "${release}")
  list(GET release 0 version)
  list(GET release 1 date)
  list(APPEND releases "    <release version=\"${version}\" date=\"${date}\"/>")
endforeach()
list(JOIN releases "\n" releases)
xml_text(publisher "${PRODUCT_PUBLISHER}")
# The developer is named in both of AppStream's forms: <developer_name>, all
# that AppStream before 1.0 reads (Debian 12's software centres), and
# <developer id="..."><name>, which 1.0 asks for and which earlier releases
# skip as unknown; 1.0 still reads the first, as a deprecated form of the
# second. The ID is reverse-DNS, as AppStream wants: the maintainer's domain,
# as in the programs' IDs.
xml_text(developer_id "${PRODUCT_ID_PREFIX}")
set(homepage "${PRODUCT_HOMEPAGE}")

foreach(program morvik pellan)
  set(id ${${program}_ID})
  set(generic_name "${${program}_GENERIC_NAME}")
  set(generic_name_pl "${${program}_GENERIC_NAME_PL}")
  # A desktop entry's lists end with a semicolon.
  list(JOIN ${program}_CATEGORIES ";" categories)
  set(categories "${categories};")
  foreach(suffix "" _pl)
    string(TOUPPER "${suffix}" upper)
    set(summary${suffix} "${${program}_SUMMARY${upper}}")
    list(JOIN ${program}_KEYWORDS${upper} ";" keywords${suffix})
    set(keywords${suffix} "${keywords${suffix}};")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/desktop/program.desktop.in
                 ${desktop_dir}/${id}.desktop @ONLY)

  xml_text(summary "${${program}_SUMMARY}")
  xml_text(summary_pl "${${program}_SUMMARY_PL}")
  xml_elements(english p "    " "" ${${program}_DESCRIPTION})
  xml_elements(polish p "    " pl ${${program}_DESCRIPTION_PL})
  set(description "${english}\n${polish}")
  xml_elements(english keyword "    " "" ${${program}_KEYWORDS})
  xml_elements(polish keyword "    " pl ${${program}_KEYWORDS_PL})
  set(keywords "${english}\n${polish}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/appstream/program.metainfo.xml.in
                 ${desktop_dir}/${id}.metainfo.xml @ONLY)

  install(FILES ${desktop_dir}/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${desktop_dir}/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${program}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${id}.svg)
endforeach()
