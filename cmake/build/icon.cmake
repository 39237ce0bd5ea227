# add_program_icon(<target>) gives the Windows program <target> its icon, made
# at build time from packaging/icons/<target>.svg, the one drawing that the
# Linux packages install as it is. Explorer, the taskbar and the shortcuts
# pick the size they need from one ICON resource holding 16, 32, 48 and
# 256 px; the 256 px image is kept as PNG, as Windows has read it since Vista,
# and the smaller ones as bitmaps, which every reader of icons takes.
#
# Sets PROGRAM_ICON_SIZES, and the target's property PROGRAM_ICON, the .ico
# file, which the installer takes for its shortcuts and its Programs and
# Features entry.
#
# A Windows program without its icon is not the product, so the tools are
# needed to configure at all: rsvg-convert (Debian librsvg2-bin) renders each
# size, icotool (Debian icoutils) packs them.

set(PROGRAM_ICON_SIZES 16 32 48 256)
find_program(RSVG_CONVERT rsvg-convert)
find_program(ICOTOOL icotool)
if(NOT RSVG_CONVERT OR NOT ICOTOOL)
  message(FATAL_ERROR "The Windows programs' icons are made with rsvg-convert and icotool: "
                      "install Debian's librsvg2-bin and icoutils")
endif()

function(add_program_icon target)
  set(svg ${PROJECT_SOURCE_DIR}/packaging/icons/${target}.svg)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_icon)
  set(ico ${dir}/${target}.ico)
  set(render "")
  set(images "")
  foreach(size IN LISTS PROGRAM_ICON_SIZES)
    set(png ${dir}/${size}.png)
    list(APPEND render COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
                               ${svg})
    if(size EQUAL 256)
      list(APPEND images --raw=${png})
    else()
      list(APPEND images ${png})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${ico}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                     ${render}
                     COMMAND ${ICOTOOL} --create --output=${ico} ${images}
                     DEPENDS ${svg}
                     COMMENT "Making the icon of ${target} from ${target}.svg"
                     VERBATIM)
  # The icon is the program's first icon group, the one a shortcut or
  # Explorer shows, and belongs to no language.
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_icon.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT
       "// The icon of ${target}, made by add_program_icon() in cmake/build/icon.cmake.\n\
#include <winresrc.h>\nLANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL\n1 ICON \"${ico}\"\n")
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${ico})
  target_sources(${target} PRIVATE ${rc} ${ico})
  set_target_properties(${target} PROPERTIES PROGRAM_ICON ${ico})
endfunction()
