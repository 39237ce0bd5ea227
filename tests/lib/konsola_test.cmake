# Every test of the project is added by konsola_test, so that what holds for
# all of them is said once, here.
#
#   konsola_test(<name> COMMAND <command>...
#                [NEEDS <what to install> WHEN <condition>...] [SKIPS]
#                [LABELS <label>...] [TIMEOUT <seconds>] [COST <seconds>]
#                [ENVIRONMENT <variable>=<value>...] [WORKING_DIRECTORY <dir>]
#                [FIXTURES_SETUP <fixture>...] [FIXTURES_REQUIRED <fixture>...]
#                [FIXTURES_CLEANUP <fixture>...] [RESOURCE_LOCK <resource>...]
#                [PASS_REGULAR_EXPRESSION <regex>] [FAIL_REGULAR_EXPRESSION <regex>])
#
# NEEDS: where the condition, written as if() takes it (WHEN TMUX, WHEN MAN AND
# MANDOC), is false, the test is a stand-in that prints "skipped: needs <what
# to install>", which CTest reports as skipped, with the test's other
# properties; a stand-in alone needs no COMMAND.
# SKIPS: the test itself may find something missing that it needs; where its
# output begins with "skipped: ", CTest reports it as skipped, not passed.
# A test labelled own_tree builds trees of its own: unless
# KONSOLA_OWN_TREE_TESTS asks for them, ctest lists it as disabled.
# What every test of a folder carries, the folder sets in KONSOLA_TEST_LABELS
# and KONSOLA_TEST_ENVIRONMENT before adding them: each test gets those after
# its own.
# COST: about how many seconds the test takes on two cores, where that is
# a minute or more: ctest starts the costliest first, so that no long test
# is left to run alone at the end. Tests run two at a time, a test that
# builds beside another; tests that share a folder or a root say so with
# RESOURCE_LOCK, or wait for each other's lock files.
# The other arguments set the test properties of the same names.
function(konsola_test name)
  set(values NEEDS TIMEOUT COST WORKING_DIRECTORY PASS_REGULAR_EXPRESSION
             FAIL_REGULAR_EXPRESSION)
  set(lists COMMAND WHEN LABELS ENVIRONMENT FIXTURES_SETUP FIXTURES_REQUIRED FIXTURES_CLEANUP
            RESOURCE_LOCK)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SKIPS" "${values}" "${lists}")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "konsola_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(DEFINED arg_NEEDS OR DEFINED arg_WHEN)
    # A path is a found program's value, which if() would read as false.
    if(NOT DEFINED arg_NEEDS OR NOT DEFINED arg_WHEN OR arg_WHEN MATCHES "^/")
      message(FATAL_ERROR "konsola_test(${name}): NEEDS <what to install> WHEN <condition>, "
                          "the condition as if() takes it: WHEN TMUX, not WHEN \${TMUX}")
    endif()
    if(NOT (${arg_WHEN}))
      set(arg_COMMAND ${CMAKE_COMMAND} -E echo "skipped: needs ${arg_NEEDS}")
      set(arg_SKIPS ON)
    endif()
  endif()
  if(NOT DEFINED arg_COMMAND)
    message(FATAL_ERROR "konsola_test(${name}): no COMMAND")
  endif()
  # The command as it came, not copied: a copy would split an argument that
  # holds a semicolon.
  add_test(NAME ${name} COMMAND ${arg_COMMAND})

  if(arg_SKIPS)
    set_property(TEST ${name} PROPERTY SKIP_REGULAR_EXPRESSION "^skipped: ")
  endif()
  foreach(property TIMEOUT COST WORKING_DIRECTORY PASS_REGULAR_EXPRESSION FAIL_REGULAR_EXPRESSION
                   FIXTURES_SETUP FIXTURES_REQUIRED FIXTURES_CLEANUP RESOURCE_LOCK)
    if(DEFINED arg_${property})
      set_property(TEST ${name} PROPERTY ${property} ${arg_${property}})
    endif()
  endforeach()
  set(labels ${arg_LABELS} ${KONSOLA_TEST_LABELS})
  set(environment ${arg_ENVIRONMENT} ${KONSOLA_TEST_ENVIRONMENT})
  if(labels)
    set_property(TEST ${name} PROPERTY LABELS ${labels})
  endif()
  if(environment)
    set_property(TEST ${name} PROPERTY ENVIRONMENT ${environment})
  endif()
  if(NOT KONSOLA_OWN_TREE_TESTS AND "own_tree" IN_LIST labels)
    set_property(TEST ${name} PROPERTY DISABLED ON)
  endif()
endfunction()
