# For the cross build for Windows: JsonCpp, GoogleTest, SQLite, Google Benchmark and
# cpp-httplib, built once per build folder into ${CMAKE_BINARY_DIR}/deps by
# scripts/build-windows-deps.sh, and found there by the find_package calls that follow.
set(DVK_WIN32_DEPS_PREFIX ${CMAKE_BINARY_DIR}/deps CACHE PATH
  "Prefix of the libraries cross-built for Windows")
set(dvk_deps_missing FALSE)
foreach(dvk_library jsoncpp googletest sqlite3 benchmark httplib)
  if(NOT EXISTS ${DVK_WIN32_DEPS_PREFIX}/.built-${dvk_library})
    set(dvk_deps_missing TRUE)
  endif()
endforeach()
if(dvk_deps_missing)
  message(STATUS "Cross-building the Windows dependencies into ${DVK_WIN32_DEPS_PREFIX}")
  execute_process(
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/build-windows-deps.sh ${DVK_WIN32_DEPS_PREFIX}
    RESULT_VARIABLE dvk_deps_result)
  if(NOT dvk_deps_result EQUAL 0)
    message(FATAL_ERROR "scripts/build-windows-deps.sh failed")
  endif()
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH ${DVK_WIN32_DEPS_PREFIX})
list(PREPEND CMAKE_PREFIX_PATH ${DVK_WIN32_DEPS_PREFIX})
