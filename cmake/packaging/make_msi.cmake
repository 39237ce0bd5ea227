# Run by CPack's External generator (set up in cmake/packaging/msi.cmake) once it has
# staged the package's files: has wixl build <package>.msi from them, with the
# package's version, sets its code page and package code with msibuild, and
# hands it back to CPack, which puts it beside the ZIP.
#
# The product code is made from the upgrade code and the version (a name-based
# UUID), so that every build of one version is the same product: Windows
# Installer then takes a second install of that version for the installed
# product, and never lists one version twice.
#
# The same source makes the same bytes. wixl 0.101 gives each build a new
# random package code, dates the summary information with the time it runs
# and the cabinet's members with the staged files' times. So the package code
# is made from what the package holds (a name-based UUID of its version, its
# files and its source), which changes, as Windows Installer asks, whenever
# the package does; and the staged files are dated SOURCE_DATE_EPOCH, which
# cpack always has (cmake/packaging/cpack_epoch.cmake), and wixl and
# msibuild run at that time (faketime).

if(NOT CPACK_MSI_WIXL OR NOT CPACK_MSI_MSIBUILD OR NOT CPACK_MSI_MSIINFO)
  message(FATAL_ERROR "The MSI installer is made with wixl, msibuild and msiinfo: install "
                      "Debian's wixl and msitools")
endif()
set(at_epoch "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT CPACK_MSI_FAKETIME)
    message(FATAL_ERROR "An MSI of SOURCE_DATE_EPOCH's time is made with faketime: install "
                        "Debian's faketime")
  endif()
  # string(TIMESTAMP) gives SOURCE_DATE_EPOCH's time.
  string(TIMESTAMP epoch_time "%Y-%m-%d %H:%M:%S" UTC)
  set(at_epoch ${CMAKE_COMMAND} -E env TZ=UTC ${CPACK_MSI_FAKETIME} -f "${epoch_time}")
endif()
# The ARM64 installer is a product of its own, of the same upgrade code: it
# replaces an x64 one installed before it, and the x64 one it.
set(product_name "${CPACK_PACKAGE_VERSION}")
if(NOT CPACK_MSI_PLATFORM STREQUAL "x64")
  string(APPEND product_name " ${CPACK_MSI_PLATFORM}")
endif()
string(UUID product_code NAMESPACE ${CPACK_MSI_UPGRADE_CODE} NAME "${product_name}"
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

# What the package holds, in a fixed order: each staged file by its path
# and digest, and its source.
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT staged)
set(content "${CPACK_PACKAGE_VERSION}\n")
foreach(name IN LISTS staged)
  file(SHA256 "${CPACK_TEMPORARY_DIRECTORY}/${name}" digest)
  string(APPEND content "${digest} ${name}\n")
endforeach()
# Its source and icons; not the includes written above, which name the
# staged notices by a path of this machine: the staged files stand for them.
file(SHA256 "${CPACK_MSI_SOURCE}" source_digest)
file(SHA256 "${CPACK_MSI_MORVIK_ICON}" morvik_digest)
file(SHA256 "${CPACK_MSI_PELLAN_ICON}" pellan_digest)
string(APPEND content "${source_digest} source\n${morvik_digest} morvik.ico\n"
                      "${pellan_digest} pellan.ico\n")
string(UUID package_code NAMESPACE ${CPACK_MSI_UPGRADE_CODE} NAME "${content}" TYPE SHA1 UPPER)
if(at_epoch)
  list(TRANSFORM staged PREPEND "${CPACK_TEMPORARY_DIRECTORY}/")
  execute_process(COMMAND touch --no-dereference --date "@$ENV{SOURCE_DATE_EPOCH}" ${staged}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The staged files could not be dated SOURCE_DATE_EPOCH (${status})")
  endif()
endif()

set(msi "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi")
# The code page wixl and msibuild take the strings in (see cmake/packaging/msi.cmake).
set(ENV{WINDOWS_LANGUAGE} "${CPACK_MSI_WINDOWS_LANGUAGE}")
execute_process(COMMAND ${at_epoch} "${CPACK_MSI_WIXL}" --arch x64 --output "${msi}"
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
execute_process(COMMAND ${at_epoch} "${CPACK_MSI_MSIBUILD}" "${msi}" -i "${codepage_table}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild could not set the code page of ${msi} (${status}):\n${output}")
endif()
# The package code, by the summary information's other fields as wixl
# wrote them, which msibuild writes again with it; and the platform, which
# wixl 0.101 cannot write for ARM64 (its --arch knows no arm64): the
# Template's platform, before its languages, is what Windows Installer
# installs the package for.
execute_process(COMMAND "${CPACK_MSI_MSIINFO}" suminfo "${msi}"
                OUTPUT_VARIABLE summary RESULT_VARIABLE status)
foreach(field Subject Author Template)
  if(NOT summary MATCHES "\n${field}: ([^\n]*)\n")
    message(FATAL_ERROR "msiinfo suminfo ${msi} (${status}) names no ${field}:\n${summary}")
  endif()
  # Quoted where used: a template holds a ";".
  set(summary_${field} "${CMAKE_MATCH_1}")
endforeach()
string(FIND "${summary_Template}" ";" languages)
string(SUBSTRING "${summary_Template}" ${languages} -1 languages)
set(summary_Template "${CPACK_MSI_PLATFORM}${languages}")
execute_process(COMMAND ${at_epoch} "${CPACK_MSI_MSIBUILD}" "${msi}" -s "${summary_Subject}"
                        "${summary_Author}" "${summary_Template}" "{${package_code}}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild could not set the package code of ${msi} (${status}):\n${output}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${msi}")
