# print_skip_reasons(<python>): after every test run of this build tree,
# CTest prints under its summary one line for each skipped test with the
# reason it gave (tests/lib/skip_reasons.py), which CTest itself shows only
# with -V.
function(print_skip_reasons python)
  set(log ${CMAKE_BINARY_DIR}/Testing/Temporary)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/skip_reasons.py)
  # CTest keeps only the first KiB of a passed test's output in its log;
  # a test tree run by a test prints its own list at the end.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/CTestCustom.cmake @ONLY CONTENT [[
set(CTEST_CUSTOM_POST_TEST "\"@python@\" \"@script@\" \"@log@\"")
set(CTEST_CUSTOM_MAXIMUM_PASSED_TEST_OUTPUT_SIZE 4194304)
]])
endfunction()
