# Run by CPack's External generator (set up in cmake/packaging/msi.cmake) once it has
# staged the package's files: has wixl build <package>.msi from them, with the
# package's version, sets its code page with msibuild, and hands it back to
# CPack, which puts it beside the ZIP.
#
# The product code is made from the upgrade code and the version (a name-based
# UUID), so that every build of one version is the same product: Windows
# Installer then takes a second install of that version for the installed
# product, and never lists one version twice.

if(NOT CPACK_MSI_WIXL OR NOT CPACK_MSI_MSIBUILD)
  message(FATAL_ERROR "The MSI installer is made with wixl and msibuild: install Debian's wixl "
                      "and msitools")
endif()
string(UUID product_code NAMESPACE ${CPACK_MSI_UPGRADE_CODE} NAME ${CPACK_PACKAGE_VERSION}
       TYPE SHA1 UPPER)

# wixl takes the files by paths relative to its source.
get_filename_component(source_dir "${CPACK_MSI_SOURCE}" DIRECTORY)
file(RELATIVE_PATH stage "${source_dir}" "${CPACK_TEMPORARY_DIRECTORY}")
file(RELATIVE_PATH morvik_icon "${source_dir}" "${CPACK_MSI_MORVIK_ICON}")
file(RELATIVE_PATH pellan_icon "${source_dir}" "${CPACK_MSI_PELLAN_ICON}")

# The notices staged in licenses/ (cmake/packaging/package.cmake), whose
# names the link record chose: a component of them, included by the source,
# and its reference in the feature, or neither where there are none.
file(GLOB notices RELATIVE "${CPACK_TEMPORARY_DIRECTORY}/licenses"
     "${CPACK_TEMPORARY_DIRECTORY}/licenses/*.txt")
list(SORT notices)
set(notices_component "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Include>\n")
set(notices_reference "${notices_component}")
if(notices)
  string(APPEND notices_component "  <Directory Id=\"LICENSES\" Name=\"licenses\">\n"
                                  "    <Component Id=\"notices\" Guid=\"*\" Win64=\"yes\">\n")
  set(key_path " KeyPath=\"yes\"")
  set(index 0)
  foreach(notice IN LISTS notices)
    string(APPEND notices_component "      <File Id=\"notice${index}\" Name=\"${notice}\" "
                                    "Source=\"${stage}/licenses/${notice}\"${key_path}/>\n")
    set(key_path "")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND notices_component "    </Component>\n  </Directory>\n")
  string(APPEND notices_reference "  <ComponentRef Id=\"notices\"/>\n")
endif()
file(WRITE "${source_dir}/notices.wxi" "${notices_component}</Include>\n")
file(WRITE "${source_dir}/notices-feature.wxi" "${notices_reference}</Include>\n")

set(msi "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi")
# The code page wixl and msibuild take the strings in (see cmake/packaging/msi.cmake).
set(ENV{WINDOWS_LANGUAGE} "${CPACK_MSI_WINDOWS_LANGUAGE}")
execute_process(COMMAND "${CPACK_MSI_WIXL}" --arch x64 --output "${msi}"
                        --define "Version=${CPACK_PACKAGE_VERSION}"
                        --define "ProductCode={${product_code}}"
                        --define "Stage=${stage}" --define "MorvikIcon=${morvik_icon}"
                        --define "PellanIcon=${pellan_icon}" --define "Notices=notices.wxi"
                        --define "NoticesFeature=notices-feature.wxi" "${CPACK_MSI_SOURCE}"
                WORKING_DIRECTORY "${source_dir}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${msi}")
  message(FATAL_ERROR "wixl made no ${CPACK_PACKAGE_FILE_NAME}.msi (${status}):\n${output}")
endif()

# The database's code page, which wixl leaves unset: the table _ForceCodepage
# as Windows Installer exports a table (an .idt file), imported with msibuild.
set(codepage_table "${CPACK_TOPLEVEL_DIRECTORY}/codepage/_ForceCodepage.idt")
file(WRITE "${codepage_table}" "\r\n\r\n${CPACK_MSI_CODEPAGE}\t_ForceCodepage\r\n")
execute_process(COMMAND "${CPACK_MSI_MSIBUILD}" "${msi}" -i "${codepage_table}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild could not set the code page of ${msi} (${status}):\n${output}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${msi}")
