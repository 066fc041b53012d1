# What a consumer of the client library gets from `cmake --install`: the shared library
# (on Windows the DLL in bin and its import library in lib), the public headers, the CMake
# package DvKelvaneSvcInt (namespace DvKelvane::) and DvKelvaneSvcInt.pc. Every path is
# relative to the install prefix, so `cmake --install BUILD --prefix P` works for any P.
#
# Components: "runtime" (the shared library) and "development" (headers, the unversioned
# link, the CMake package, the .pc file); the Debian packages are cut along them.
include(CMakePackageConfigHelpers)

set(DVK_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/DvKelvaneSvcInt)

install(TARGETS DvKelvaneSvcInt EXPORT DvKelvaneSvcIntTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/DvKelvaneSvcInt/include/DvKelvaneSvcInt.h
              ${DVK_VERSION_HEADER}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
# The reference that the public header's comments name (docs/...): in the Windows package
# in docs beside include, in the Debian package in its own folder of /usr/share/doc
# (DvkDebianPackages.cmake), elsewhere in the project's documentation folder.
set(DVK_REFERENCE_DOCS ${PROJECT_SOURCE_DIR}/docs/data-model.md
                       ${PROJECT_SOURCE_DIR}/docs/protocol-notes.md)
set_property(GLOBAL PROPERTY DVK_REFERENCE_DOCS ${DVK_REFERENCE_DOCS})
if(WIN32)
  install(FILES ${DVK_REFERENCE_DOCS} DESTINATION docs COMPONENT development)
elseif(NOT DVK_DEBIAN_PACKAGES)
  install(FILES ${DVK_REFERENCE_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)
endif()
# The licence and the change log go with the library wherever it is installed: the Windows
# package has LICENSE.txt at its top (WindowsLicenses.cmake), the Debian packages their
# copyright files (DvkDebianDocs.cmake), any other install its documentation folder.
if(NOT WIN32 AND NOT DVK_DEBIAN_PACKAGES)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
endif()

install(EXPORT DvKelvaneSvcIntTargets NAMESPACE DvKelvane::
  DESTINATION ${DVK_CMAKE_PACKAGE_DIR} COMPONENT development)
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/templates/DvKelvaneSvcIntConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/DvKelvaneSvcIntConfig.cmake
  INSTALL_DESTINATION ${DVK_CMAKE_PACKAGE_DIR})
# 1.x callers keep working with any later 1.y; SOVERSION follows the major version.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/DvKelvaneSvcIntConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/DvKelvaneSvcIntConfig.cmake
              ${PROJECT_BINARY_DIR}/package/DvKelvaneSvcIntConfigVersion.cmake
  DESTINATION ${DVK_CMAKE_PACKAGE_DIR} COMPONENT development)

# pkg-config. The Windows ZIP is unpacked anywhere: its prefix is found from the .pc file's
# own place (${pcfiledir}). Elsewhere the paths are plain ones under the prefix that the
# install goes to, which `cmake --install --prefix` may change after the configure step;
# so there the file is written at install time, with the prefix put in then.
set(DVK_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(WIN32)
  file(RELATIVE_PATH DVK_PC_TO_PREFIX /prefix/${DVK_PC_DIR} /prefix)
  set(DVK_PC_PREFIX "\${pcfiledir}/${DVK_PC_TO_PREFIX}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/templates/DvKelvaneSvcInt.pc.in
    ${PROJECT_BINARY_DIR}/package/DvKelvaneSvcInt.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/DvKelvaneSvcInt.pc
    DESTINATION ${DVK_PC_DIR} COMPONENT development)
else()
  set(DVK_PC_PREFIX "@DVK_INSTALL_PREFIX@")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/templates/DvKelvaneSvcInt.pc.in
    ${PROJECT_BINARY_DIR}/package/DvKelvaneSvcInt.pc.in @ONLY)
  install(CODE "
    set(DVK_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(dvk_pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${DVK_PC_DIR}/DvKelvaneSvcInt.pc\")
    message(STATUS \"Installing: \${dvk_pc}\")
    configure_file(\"${PROJECT_BINARY_DIR}/package/DvKelvaneSvcInt.pc.in\" \"\${dvk_pc}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${dvk_pc}\")"
    COMPONENT development)
endif()
