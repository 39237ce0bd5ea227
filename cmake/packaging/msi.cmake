# The Windows installer, konsola-<version>-win64.msi (for ARM64
# konsola-<version>-win-arm64.msi), made by `cpack` beside
# the ZIP. CPack's External generator stages the very files the ZIP gets
# (stripped, from the same build) and runs cmake/packaging/make_msi.cmake on them, which
# has wixl (Debian package wixl, from msitools) build the installer from
# packaging/msi/konsola.wxs.in. So `cmake --workflow --preset windows` makes
# both in its package step, and a test makes it the same way with `cpack -G
# External`. Without wixl the programs and the ZIP are still made, and making
# the MSI fails saying what to install.
#
# Besides the installer the generator writes <package>.json, CPack's
# description of what it staged, beside it.

find_program(WIXL wixl)
find_program(MSIBUILD msibuild)
find_program(MSIINFO msiinfo)
find_program(FAKETIME faketime)

# The installer is Polish, as the programs are: language 1045 (0x0415), its
# database in Windows' code page for Polish, 1250, which holds every letter of
# its texts. wixl 0.101 leaves the database's own code page unset (0, which
# Windows Installer reads as the installing machine's ANSI code page) and
# writes the strings in the code page that libgsf guesses from the variable
# WINDOWS_LANGUAGE or the locale, Windows-1252 in most, where it crashes on a
# letter such as "ł". So make_msi.cmake runs wixl with WINDOWS_LANGUAGE set to
# the language (libgsf's name for 1045, whose code page it takes to be 1250),
# and then writes the code page into the database with msibuild (msitools).
set(msi_language 1045)
set(msi_codepage 1250)
set(msi_windows_language pl)

# The installer's texts are the version resource's (cmake/packaging/product.cmake), put
# into XML.
xml_text(msi_product "${PROJECT_NAME}")
xml_text(msi_publisher "${PRODUCT_PUBLISHER}")
xml_text(msi_morvik_description "${morvik_SUMMARY_PL}")
xml_text(msi_pellan_description "${pellan_SUMMARY_PL}")
# The Start menu's Pomoc (help), which opens the Polish help.
xml_text(msi_help_description "Pomoc programów morvik i pellan")
set(msi_template ${PROJECT_SOURCE_DIR}/packaging/msi/konsola.wxs.in)
set(msi_source ${PROJECT_BINARY_DIR}/packaging/msi/konsola.wxs)
configure_file(${msi_template} ${msi_source} @ONLY)

# The upgrade code lives in the installer's source alone; each version's
# product code is made from it.
file(READ ${msi_template} msi_text)
if(NOT msi_text MATCHES "UpgradeCode=\"{([0-9A-F-]+)}\"")
  message(FATAL_ERROR "packaging/msi/konsola.wxs.in has no UpgradeCode")
endif()
set(msi_upgrade_code ${CMAKE_MATCH_1})

set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_msi.cmake)
set(CPACK_MSI_WIXL "${WIXL}")
set(CPACK_MSI_MSIBUILD "${MSIBUILD}")
set(CPACK_MSI_MSIINFO "${MSIINFO}")
set(CPACK_MSI_FAKETIME "${FAKETIME}")
set(CPACK_MSI_CODEPAGE ${msi_codepage})
set(CPACK_MSI_WINDOWS_LANGUAGE ${msi_windows_language})
set(CPACK_MSI_SOURCE ${msi_source})
set(CPACK_MSI_UPGRADE_CODE ${msi_upgrade_code})
set(CPACK_MSI_PLATFORM ${msi_platform})
get_target_property(CPACK_MSI_MORVIK_ICON morvik PROGRAM_ICON)
get_target_property(CPACK_MSI_PELLAN_ICON pellan PROGRAM_ICON)
list(APPEND CPACK_GENERATOR External)
