# For the cross build for Windows: the licences that the ZIP carries, as Debian ships them,
# copied from this machine at configure time (with Windows line ends):
#   LICENSE.txt              the project's licence (LICENSE), for its DLL and programs
#   licenses/PACKAGE.txt     the copyright file of each Debian package that a shipped runtime
#                            DLL comes from (found with dpkg), e.g. GCC's, whose runtime
#                            library exception lets the GCC runtime DLLs ship with programs
#                            of any licence, and MinGW-w64's for libwinpthread-1.dll
#   licenses/GPL-3.txt       the licence that GCC's copyright file names
#   licenses/NAME.txt        the copyright files of the libraries built into the DLL and the
#                            programs: JsonCpp, SQLite and cpp-httplib from the Debian
#                            source packages that the dependencies were built from, CLI11
#                            from its Debian package
#   licenses/README.txt      which text covers which file of the ZIP
set(dvk_licences_dir ${PROJECT_BINARY_DIR}/package/licenses)
file(REMOVE_RECURSE ${dvk_licences_dir})

# Copies a text file with Windows line ends.
function(dvk_copy_text from to)
  if(NOT EXISTS "${from}")
    message(FATAL_ERROR "The Windows package needs ${from}, which is missing")
  endif()
  file(READ "${from}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${to}" "${text}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${from}")
endfunction()

dvk_copy_text(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/package/LICENSE.txt)
set(dvk_licence_index "Which licence covers which file of this package\n\n")
string(APPEND dvk_licence_index
  "LICENSE.txt (MIT)\n    bin\\DvKelvaneSvcInt.dll, bin\\DvKelvaneSvc.exe, bin\\DvKelvane.exe, "
  "include\\, lib\\\n")

set(dvk_runtime_packages "")
foreach(dll IN LISTS DVK_MINGW_RUNTIME_DLLS)
  execute_process(COMMAND dpkg-query -S "${dll}" OUTPUT_VARIABLE owner
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "^([^:]+):.*" "\\1" package "${owner}")
  get_filename_component(name "${dll}" NAME)
  list(APPEND dvk_runtime_packages ${package})
  list(APPEND dvk_dlls_of_${package} "bin\\${name}")
endforeach()
list(REMOVE_DUPLICATES dvk_runtime_packages)
foreach(package IN LISTS dvk_runtime_packages)
  file(REAL_PATH /usr/share/doc/${package}/copyright copyright)
  dvk_copy_text(${copyright} ${dvk_licences_dir}/${package}.txt)
  list(JOIN dvk_dlls_of_${package} ", " dlls)
  string(APPEND dvk_licence_index
    "licenses\\${package}.txt (Debian's copyright file of ${package})\n    ${dlls}\n")
endforeach()
dvk_copy_text(/usr/share/common-licenses/GPL-3 ${dvk_licences_dir}/GPL-3.txt)
string(APPEND dvk_licence_index
  "licenses\\GPL-3.txt\n    the GNU General Public License version 3, which GCC's licence "
  "above names;\n    its runtime library exception applies to the GCC runtime DLLs\n")

set(dvk_sources_root "$ENV{DVK_WIN32_SOURCES}")
if(NOT dvk_sources_root)
  set(dvk_sources_root /usr/local/src/dvkelvane-win32)
endif()
foreach(entry
    "jsoncpp|${dvk_sources_root}/jsoncpp/debian/copyright|JsonCpp, built into bin\\DvKelvaneSvcInt.dll, bin\\DvKelvaneSvc.exe and bin\\DvKelvane.exe"
    "sqlite|${dvk_sources_root}/sqlite3-src/debian/copyright|SQLite, built into bin\\DvKelvaneSvc.exe"
    "cpp-httplib|${dvk_sources_root}/cpp-httplib/debian/copyright|cpp-httplib, built into bin\\DvKelvane.exe"
    "cli11|/usr/share/doc/libcli11-dev/copyright|CLI11, built into bin\\DvKelvaneSvc.exe and bin\\DvKelvane.exe")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 copyright)
  list(GET entry 2 what)
  dvk_copy_text(${copyright} ${dvk_licences_dir}/${name}.txt)
  string(APPEND dvk_licence_index "licenses\\${name}.txt\n    ${what}\n")
endforeach()

string(REPLACE "\n" "\r\n" dvk_licence_index "${dvk_licence_index}")
file(WRITE ${dvk_licences_dir}/README.txt "${dvk_licence_index}")

install(FILES ${PROJECT_BINARY_DIR}/package/LICENSE.txt DESTINATION . COMPONENT runtime)
install(DIRECTORY ${dvk_licences_dir}/ DESTINATION licenses COMPONENT runtime)
