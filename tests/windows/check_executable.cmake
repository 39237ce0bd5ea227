# Checks that PROGRAM is a 64-bit Windows console program, with ASLR and DEP,
# that imports from system DLLs only: KERNEL32, the C runtime (msvcrt.dll or
# the Universal CRT's api-ms-win-crt-*.dll) and the DLLs named in ALSO. A
# MinGW runtime DLL
# (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) would be missing
# on the user's machine.
#
#   cmake -DOBJDUMP=<objdump> -DPROGRAM=<exe> [-DALSO=<dll>...] -P check_executable.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()

set(failed "")
if(NOT headers MATCHES "\nMagic[ \t]+020b[ \t]+\\(PE32\\+\\)")
  list(APPEND failed "not a 64-bit (PE32+) program")
endif()
# A console program: a GUI one would get no console and no standard streams.
if(NOT headers MATCHES "\nSubsystem[ \t]+00000003[ \t]+\\(Windows CUI\\)")
  list(APPEND failed "not a console (CUI) program")
endif()

# Loaded at a random address anywhere in the 64-bit space, and no code run
# from data: DllCharacteristics must hold HIGH_ENTROPY_VA (0x20), DYNAMIC_BASE
# (0x40) and NX_COMPAT (0x100).
if(NOT headers MATCHES "\nDllCharacteristics[ \t]+([0-9a-fA-F]+)")
  list(APPEND failed "no DllCharacteristics in the headers")
else()
  math(EXPR characteristics "0x${CMAKE_MATCH_1}")
  foreach(flag HIGH_ENTROPY_VA=0x20 DYNAMIC_BASE=0x40 NX_COMPAT=0x100)
    string(REPLACE "=" ";" flag "${flag}")
    list(GET flag 0 name)
    list(GET flag 1 bit)
    math(EXPR set "${characteristics} & ${bit}")
    if(set EQUAL 0)
      list(APPEND failed "DllCharacteristics 0x${CMAKE_MATCH_1} lacks ${name}")
    endif()
  endforeach()
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
  list(APPEND failed "no imported DLL found in the headers")
endif()
set(allowed kernel32.dll msvcrt.dll ${ALSO})
string(TOLOWER "${allowed}" allowed)
foreach(import ${imports})
  string(REGEX REPLACE "^DLL Name: *" "" dll "${import}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST allowed AND NOT lower MATCHES "^api-ms-win-crt-[a-z0-9-]+\\.dll$")
    list(APPEND failed "imports ${dll}")
  endif()
endforeach()

if(failed)
  string(REPLACE ";" ", " failed "${failed}")
  message(FATAL_ERROR "${PROGRAM}: ${failed}")
endif()
