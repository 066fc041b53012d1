# Debian packages, cut along the install components:
#   libdvkelvanesvcint1     runtime      the shared library
#   libdvkelvanesvcint-dev  development  headers, the unversioned link, CMake package, .pc
#   dvkelvanesvc            service      the storage service, its system units and account
#   dvkelvane               manager      the manager DvKelvane
# Built by `cmake --workflow --preset package` into build/package/packages/. Dependencies
# on other Debian packages come from dpkg-shlibdeps; those between these packages are
# pinned to the same version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dvkelvane)
set(CPACK_PACKAGE_VENDOR "DvKelvane")
set(CPACK_PACKAGE_CONTACT "DvKelvane maintainers <dvkelvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DvKelvane storage service, its client library and manager")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development service manager)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the manager's use of the library in the runtime package's tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${PROJECT_BINARY_DIR}/_CPack_Packages/Linux/DEB/dvkelvane-${PROJECT_VERSION}-Linux/runtime${CMAKE_INSTALL_FULL_LIBDIR})

set(dvk_exact "(= ${PROJECT_VERSION}-1)")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libdvkelvanesvcint${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# A shlibs file, so that programs built against the library depend on its package, and
# the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
string(CONCAT CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Client library of the DvKelvane storage service\nDvKelvaneSvcInt hands "
  "programs an object through which they use the local storage service "
  "DvKelvaneSvc (products, assets, update details, any collection).")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libdvkelvanesvcint-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libdvkelvanesvcint${PROJECT_VERSION_MAJOR} ${dvk_exact}")
string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Client library of the DvKelvane storage service: development files\nThe "
  "public header DvKelvaneSvcInt.h, the version header, the CMake package "
  "DvKelvaneSvcInt (target DvKelvane::DvKelvaneSvcInt) and DvKelvaneSvcInt.pc.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME dvkelvanesvc)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION database)
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "systemd-sysusers")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/dvkelvanesvc/postinst
    ${PROJECT_SOURCE_DIR}/cmake/debian/dvkelvanesvc/prerm
    ${PROJECT_SOURCE_DIR}/cmake/debian/dvkelvanesvc/postrm)
string(CONCAT CPACK_COMPONENT_SERVICE_DESCRIPTION
  "DvKelvane storage service (SDS-V1 on SQLite)\nDvKelvaneSvc keeps named "
  "collections of JSON documents in one SQLite database and answers the client "
  "library on the machine's abstract socket. systemd starts it on the first "
  "connection, as the system account dvkelvane, with its store in "
  "/var/lib/dvkelvane.")

set(CPACK_DEBIAN_MANAGER_PACKAGE_NAME dvkelvane)
set(CPACK_DEBIAN_MANAGER_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_MANAGER_PACKAGE_DEPENDS "libdvkelvanesvcint${PROJECT_VERSION_MAJOR} ${dvk_exact}")
string(CONCAT CPACK_COMPONENT_MANAGER_DESCRIPTION
  "DvKelvane manager: the storage service's operations on the command "
  "line\nDvKelvane lists, adds and removes products, assets and items through "
  "the client library.")

include(CPack)
