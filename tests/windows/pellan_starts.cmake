# pellan.exe under Wine, in a prefix where stand-ins for the four programs it
# starts lie where Windows keeps the real ones, and with look-alikes of them
# in its working directory, which must never run. Each stand-in writes its
# name, the file it was started as and its arguments into a file of its own,
# started.<n>.log in the working directory. Each case waits, through
# EMULATOR's wait_for_all.exe, until everything pellan started has ended, and
# compares the starts in any order, since the programs run side by side.
#
# The stand-in cmd.exe in system32 also runs the C runtime's "cmd.exe /c CLS"
# for each screen: the command line tells those from the starts of "cmd".
#
#   cmake -DPROGRAM=<pellan.exe> -DEMULATOR=<wine;wait_for_all.exe> -DLOOK_ALIKES=<dir>
#         -DWORK=<dir> -P pellan_starts.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(GLOB look_alikes "${LOOK_ALIKES}/*.exe")
set(failed "")
set(count 0)
# The file pellan must hand to ShellExecute for each program: its full path,
# folder, name and ".exe", in the system folder or the Windows folder of
# Wine's prefix.
set(system "C:\\windows\\system32")
set(file_taskmgr "${system}\\taskmgr.exe")
set(file_control "${system}\\control.exe")
set(file_cmd "${system}\\cmd.exe")
set(file_explorer "C:\\windows\\explorer.exe")

function(expect_starts input screens)
  math(EXPR number "${count} + 1")
  set(count ${number} PARENT_SCOPE)
  set(dir "${WORK}/${number}")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY ${look_alikes} DESTINATION "${dir}")
  file(WRITE "${dir}/input" "${input}")
  execute_process(COMMAND ${EMULATOR} "${PROGRAM}" INPUT_FILE "${dir}/input"
                  OUTPUT_FILE "${dir}/out" ERROR_FILE "${dir}/err" RESULT_VARIABLE status
                  WORKING_DIRECTORY "${dir}")
  set(log "")
  file(GLOB records "${dir}/started.*.log")
  foreach(record ${records})
    file(STRINGS "${record}" lines)
    list(APPEND log ${lines})
  endforeach()
  set(started ${log})
  list(FILTER started EXCLUDE REGEX "^cmd [^ ]+ /c CLS$")
  set(clears ${log})
  list(FILTER clears INCLUDE REGEX "^cmd [^ ]+ /c CLS$")
  list(LENGTH clears clears)
  list(SORT started)
  set(expected "")
  foreach(name ${ARGN})
    list(APPEND expected "${name} ${file_${name}}")
  endforeach()
  list(SORT expected)
  if(NOT status EQUAL 0 OR NOT "${started}" STREQUAL "${expected}" OR NOT clears EQUAL screens)
    # pellan's standard error says which start failed, if one did.
    file(READ "${dir}/err" said)
    set(failed "${failed}\n  case ${number}: status ${status}, started [${started}], not [${expected}]; ${clears} screens cleared, not ${screens}; its standard error: [${said}]"
        PARENT_SCOPE)
  endif()
endfunction()

#             what the user types     screens  what it starts
expect_starts("3 4\n"                 3        cmd explorer)
expect_starts("1\n2\n"                3        taskmgr control)
expect_starts("0\n5\n-1\n"            4        taskmgr taskmgr taskmgr)
# Windows line ends, as typed at a Windows console.
expect_starts("4\r\n\r\n3\r\n"        3        explorer cmd)
# A bad token starts nothing and takes the rest of its line with it.
expect_starts("x 1\n2147483648 2\n3\n" 2       cmd)
expect_starts(""                      1        )

if(failed)
  message(FATAL_ERROR "pellan started the wrong programs (files in ${WORK}):${failed}")
endif()
