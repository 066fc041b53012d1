# For the cross build for Windows: the MinGW runtime DLLs that every binary of the build
# links (cmake/mingw-i686.cmake says why they are not linked statically).
#
#   DVK_MINGW_RUNTIME_DLLS          the three DLLs as the cross compiler ships them
#   dvk_copy_mingw_runtime()        copies them beside every executable and shared library
#                                   of the build, once per output folder, so that test
#                                   programs, the service and the manager run from the build
#                                   tree; called once, after every subdirectory.
set(DVK_MINGW_RUNTIME_DLLS "")
foreach(dvk_dll libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dvk_dll}
    OUTPUT_VARIABLE dvk_dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${dvk_dll_path}" OR NOT EXISTS "${dvk_dll_path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} ships no ${dvk_dll}")
  endif()
  file(REAL_PATH "${dvk_dll_path}" dvk_dll_path)
  list(APPEND DVK_MINGW_RUNTIME_DLLS "${dvk_dll_path}")
endforeach()

# Appends to out_var the executables and shared libraries defined in dir and below it.
function(dvk_collect_binaries dir out_var)
  set(found ${${out_var}})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    dvk_collect_binaries(${subdir} found)
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

function(dvk_copy_mingw_runtime)
  set(binaries "")
  dvk_collect_binaries(${PROJECT_SOURCE_DIR} binaries)
  set(folders "")
  foreach(target IN LISTS binaries)
    get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT folder)
      get_target_property(folder ${target} BINARY_DIR)
    endif()
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(copies "")
  foreach(folder IN LISTS folders)
    foreach(dll IN LISTS DVK_MINGW_RUNTIME_DLLS)
      get_filename_component(name ${dll} NAME)
      add_custom_command(OUTPUT ${folder}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll} ${folder}/${name}
        DEPENDS ${dll} VERBATIM)
      list(APPEND copies ${folder}/${name})
    endforeach()
  endforeach()
  add_custom_target(DvkMingwRuntime ALL DEPENDS ${copies})
  # Also when only some targets are built (the win32-bench preset builds one).
  foreach(target IN LISTS binaries)
    add_dependencies(${target} DvkMingwRuntime)
  endforeach()
endfunction()
