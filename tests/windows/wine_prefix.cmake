# Makes this run's Wine prefix, WINEPREFIX from the environment, anew: the
# first start in it sets it up, which takes seconds, and the tests after it
# share it and its server. STOP ends the server, and what still runs in it,
# once the tests are done.
#
# XDG_RUNTIME_DIR from the environment is the prefix's runtime folder: made
# anew here, empty and private (mode 0700, as freedesktop.org's base
# directory rules ask of it), and removed with STOP.
#
# STAND_INS names a folder of stand-ins for the programs pellan starts, which
# go where Windows keeps the real ones: explorer.exe in the Windows folder,
# the others in system32. Wine runs them in place of its own built-in
# programs only where WINEDLLOVERRIDES makes them native.
#
# Wine's programs find the prefix's server in a folder named after the prefix
# folder's device and inode. Debian's Wine keeps that folder in
# /run/user/<uid>/wine where /run/user/<uid> exists, and otherwise in a
# folder of a random name under TMPDIR or /tmp that the prefix's file
# `wineserver` names. Each program looks when it starts, and /run/user/<uid>
# comes and goes with logins and with whatever else on the machine makes or
# removes it: `wineserver -k` and `-w` then look where the server is not,
# find nothing and return at once, and the server runs on. So the prefix's
# servers are also found by the prefix their environment names, and ended as
# -k ends them. A folder of a random name is removed once its server has
# ended. TMPDIR cannot keep it in the build folder: Debian 13's Wine 10
# server aborts ("free(): invalid pointer") whenever TMPDIR is set and
# /run/user/<uid> is missing.
#
#   cmake -DWINE=<wine64> -DWINESERVER=<wineserver> [-DSTAND_INS=<dir>] [-DSTOP=ON]
#         -P wine_prefix.cmake

cmake_minimum_required(VERSION 3.25)

foreach(variable WINEPREFIX XDG_RUNTIME_DIR)
  if(NOT DEFINED ENV{${variable}})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
set(prefix "$ENV{WINEPREFIX}")
set(processes_script "${CMAKE_CURRENT_LIST_DIR}/prefix_processes.sh")

# `prefix_processes.sh`'s lines for this prefix, and the process ids of its
# servers.
function(prefix_processes text_var servers_var)
  execute_process(COMMAND sh "${processes_script}" "${prefix}"
                  OUTPUT_VARIABLE text ERROR_QUIET)
  string(REGEX MATCHALL "(^|\n)server [0-9]+" servers "${text}")
  list(TRANSFORM servers REPLACE "^\n?server " "")
  set(${text_var} "${text}" PARENT_SCOPE)
  set(${servers_var} "${servers}" PARENT_SCOPE)
endfunction()

# Whether the process `pid` still runs (one that has ended but is not yet
# reaped does not).
function(process_runs pid var)
  set(runs OFF)
  if(EXISTS "/proc/${pid}/status")
    execute_process(COMMAND sed -n "s/^State:[[:space:]]*\\([A-Z]\\).*/\\1/p"
                            "/proc/${pid}/status"
                    OUTPUT_VARIABLE state OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(state AND NOT state STREQUAL "Z")
      set(runs ON)
    endif()
  endif()
  set(${var} ${runs} PARENT_SCOPE)
endfunction()

# Ends the prefix's server and what it runs, and returns once nothing of the
# prefix runs any more, so that nothing still uses the folder. A server that
# `wineserver -k` could not find is sent what -k sends, SIGINT, and after 10
# seconds SIGKILL, as -k does; `report_var` says which.
function(end_prefix report_var)
  set(report "")
  # Fails when no server runs, which is as good.
  execute_process(COMMAND "${WINESERVER}" -k OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND "${WINESERVER}" -w OUTPUT_QUIET ERROR_QUIET)
  prefix_processes(text servers)
  foreach(pid IN LISTS servers)
    string(REGEX MATCH "server ${pid} [^\n]*" line "${text}")
    string(APPEND report "wineserver -k did not reach the ${line}: sent it SIGINT\n")
    execute_process(COMMAND sh -c "kill -INT ${pid}" OUTPUT_QUIET ERROR_QUIET)
  endforeach()
  string(TIMESTAMP now "%s")
  math(EXPR kill_at "${now} + 10")
  math(EXPR give_up_at "${now} + 20")
  set(killed OFF)
  while(TRUE)
    prefix_processes(text servers)
    string(TIMESTAMP now "%s")
    if(NOT text OR now GREATER give_up_at)
      break()
    endif()
    if(NOT killed AND now GREATER kill_at)
      foreach(pid IN LISTS servers)
        string(APPEND report "server ${pid} still ran after 10 s: sent it SIGKILL\n")
        execute_process(COMMAND sh -c "kill -KILL ${pid}" OUTPUT_QUIET ERROR_QUIET)
      endforeach()
      set(killed ON)
    endif()
    execute_process(COMMAND sleep 0.1)
  endwhile()
  if(text)
    message(FATAL_ERROR "${report}Still running for ${prefix} after its server was ended:\n${text}")
  endif()
  set(${report_var} "${report}" PARENT_SCOPE)
endfunction()

# The folder of a random name under TMPDIR or /tmp that the prefix's file
# `wineserver` names, where /run/user/<uid> was missing when its server
# started; empty if there is none. A name of any other form is not Wine's.
function(random_folder var)
  set(${var} "" PARENT_SCOPE)
  if(EXISTS "${prefix}/wineserver")
    file(READ "${prefix}/wineserver" random)
    set(tmp "/tmp")
    if(DEFINED ENV{TMPDIR})
      set(tmp "$ENV{TMPDIR}")
    endif()
    if(random MATCHES "^wine-[A-Za-z0-9]+$")
      set(${var} "${tmp}/${random}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Where a Wine program starting now looks for the prefix's server (see above).
function(server_folder var)
  execute_process(COMMAND stat -c "%d %i" "${prefix}" OUTPUT_VARIABLE ids
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    set(${var} "(no prefix folder)" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE " " ";" ids "${ids}")
  set(name "server")
  foreach(id IN LISTS ids)
    math(EXPR id "${id}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" id "${id}")
    string(APPEND name "-${id}")
  endforeach()
  random_folder(random)
  if(IS_DIRECTORY "/run/user/${uid}")
    set(folder "/run/user/${uid}/wine/${name}")
  elseif(random)
    set(folder "${random}/${name}")
  else()
    set(folder "(none yet: no /run/user/${uid} and no ${prefix}/wineserver)")
  endif()
  set(${var} "${folder}" PARENT_SCOPE)
endfunction()

# The server's folder of a random name, once the server has ended: removed,
# so that nothing of the prefix outlives it outside the build folder.
function(remove_server_folder)
  random_folder(random)
  if(random AND IS_DIRECTORY "${random}" AND NOT IS_SYMLINK "${random}")
    file(REMOVE_RECURSE "${random}")
  endif()
endfunction()

# What a failure shows of the prefix's server: where programs look for it,
# what lies there, and what runs for the prefix.
function(describe_server var)
  server_folder(folder)
  set(listing "nothing")
  if(IS_DIRECTORY "${folder}")
    file(GLOB listing RELATIVE "${folder}" "${folder}/*")
    list(JOIN listing ", " listing)
  endif()
  prefix_processes(text servers)
  if(NOT text)
    set(text "nothing\n")
  endif()
  set(${var} "A Wine program starting now looks for its server in ${folder}, which holds: "
             "${listing}.\nRunning for the prefix now:\n${text}")
  string(CONCAT ${var} ${${var}})
  set(${var} "${${var}}" PARENT_SCOPE)
endfunction()

if(STOP)
  end_prefix(report)
  if(report)
    message(STATUS "${report}")
  endif()
  remove_server_folder()
  file(REMOVE_RECURSE "$ENV{XDG_RUNTIME_DIR}")
  return()
endif()

# Wine's loader runs itself under its preloader, where there is one beside it
# (its name and "-preloader": Debian's wine64-preloader), which reserves the
# addresses Windows programs are given before anything else is mapped: among
# them the page at 0x7ffe0000 that every program reads the system's shared
# data from. Without it the loader reserves them once it runs, and by then
# the kernel may have put the loader's heap there: the loader is linked at
# 0x7d000000, and its heap starts anywhere in the gigabyte after it. Such a
# start ends with "failed to map the shared user data: c0000018": about 1 in
# 5,000 did, and a run of the tests starts hundreds. Debian only suggests
# the preloader, so it is checked here, once, not met at random.
if(NOT EXISTS "${WINE}-preloader")
  message(FATAL_ERROR "Wine has no preloader beside it (${WINE}-preloader): "
                      "install Debian's wine64-preloader. Without it about 1 Wine start in "
                      "5,000 fails, where the loader's heap lies on Wine's shared page.")
endif()

end_prefix(report)
if(report)
  message(STATUS "${report}")
endif()
remove_server_folder()
# REMOVE_RECURSE says nothing of what it could not remove.
file(REMOVE_RECURSE "${prefix}" "$ENV{XDG_RUNTIME_DIR}")
if(EXISTS "${prefix}")
  file(GLOB_RECURSE left LIST_DIRECTORIES true "${prefix}/*")
  list(JOIN left "\n" left)
  message(FATAL_ERROR "Could not remove the old prefix ${prefix}:\n${left}")
endif()
file(MAKE_DIRECTORY "$ENV{XDG_RUNTIME_DIR}")
file(CHMOD "$ENV{XDG_RUNTIME_DIR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# The server serves a prefix folder that is there; Wine fills it.
file(MAKE_DIRECTORY "${prefix}")

# The server first, on its own, with its words in a file: a failing start of
# Wine then tells its server's failure from its own. A server keeps what it
# was given for standard error, and execute_process would wait on a pipe
# until the server ends.
#
# It persists (-p) until STOP ends it. One that Wine starts (Debian's
# `wineserver` command is `wineserver64 -p0`) ends as its last program ends:
# it stops taking new programs at once and resets any that connected in that
# moment, which then end with 1 and `recvmsg: Connection reset by peer`; the
# next test's Wine, started as the last test's programs end, would meet it so.
set(server_log "${prefix}.wineserver.log")
execute_process(COMMAND "${WINESERVER}" -p RESULT_VARIABLE server_status
                OUTPUT_FILE "${server_log}" ERROR_FILE "${server_log}")
file(READ "${server_log}" server_words)
prefix_processes(text servers)
if(NOT server_status EQUAL 0 OR NOT servers)
  describe_server(server)
  message(FATAL_ERROR "Wine's server did not start for ${prefix} (${server_status}):\n"
                      "${server_words}${server}")
endif()
string(REGEX REPLACE ".*server ([0-9]+) ([^\n]*).*" "server (process \\1, in \\2)" started_server
       "${text}")

# Wine's own errors too, which a failure shows. A start that hangs, as one
# whose server ended under it may, fails here in time to say so, before the
# test's own time runs out. This first start makes the whole prefix: seconds
# on a quiet machine, but over 90 on two cores that a shared machine's other
# builds keep busy (tools/under-load); the limit catches a hang, not a slow
# start. Into a file: the services this first start
# starts keep its standard error, and run on with the server.
set(start_log "${prefix}.start.log")
string(TIMESTAMP start "%s%f")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env WINEDEBUG=-all,err+all "${WINE}" cmd /c exit
                OUTPUT_FILE "${start_log}" ERROR_FILE "${start_log}" RESULT_VARIABLE status
                TIMEOUT 360)
string(TIMESTAMP end "%s%f")
if(NOT status EQUAL 0)
  file(READ "${start_log}" output)
  math(EXPR milliseconds "(${end} - ${start}) / 1000")
  # A server told to end (wineserver -k, SIGINT) ends its programs at once and
  # itself within 2 seconds; one that runs on after 3 was not ending.
  list(GET servers 0 pid)
  foreach(tenth RANGE 1 30)
    process_runs(${pid} runs)
    if(NOT runs)
      math(EXPR after "${tenth} * 100")
      set(server_state "had ended within ${after} ms of Wine")
      break()
    endif()
    set(server_state "still ran 3 s after Wine ended")
    execute_process(COMMAND sleep 0.1)
  endforeach()
  file(READ "${server_log}" server_words)
  if(NOT server_words)
    set(server_words "nothing\n")
  endif()
  if(NOT output)
    set(output "nothing\n")
  endif()
  describe_server(server)
  end_prefix(report)
  message(FATAL_ERROR
          "Wine could not start in ${prefix}: `wine cmd /c exit` ended with ${status} after "
          "${milliseconds} ms and printed:\n${output}"
          "Its ${started_server}, started for it, ${server_state}; it printed:\n"
          "${server_words}${server}${report}")
endif()

if(STAND_INS)
  set(windows "${prefix}/drive_c/windows")
  file(COPY "${STAND_INS}/explorer.exe" DESTINATION "${windows}")
  file(COPY "${STAND_INS}/taskmgr.exe" "${STAND_INS}/control.exe" "${STAND_INS}/cmd.exe"
       DESTINATION "${windows}/system32")
endif()
