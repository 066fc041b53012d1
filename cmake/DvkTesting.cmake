# dvk_discover_tests(TARGET [gtest_discover_tests options]): registers a GoogleTest program.
# Natively its tests become ctest tests. In the cross build for Windows the program is
# instead listed in ${CMAKE_BINARY_DIR}/wine-tests.txt (one path a line), which
# scripts/test-windows.sh runs under Wine in a prefix of its own; ctest then runs only the
# checks labelled "host", which need no Wine.
function(dvk_discover_tests target)
  if(CMAKE_CROSSCOMPILING)
    set_property(GLOBAL APPEND PROPERTY DVK_WINE_TEST_TARGETS ${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST ${ARGN})
  endif()
endfunction()

# Writes the list of dvk_discover_tests programs; called once, after every subdirectory.
function(dvk_write_wine_test_list)
  get_property(targets GLOBAL PROPERTY DVK_WINE_TEST_TARGETS)
  set(content "")
  foreach(target IN LISTS targets)
    string(APPEND content "$<TARGET_FILE:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/wine-tests.txt CONTENT "${content}")
endfunction()
