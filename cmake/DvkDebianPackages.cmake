# Debian packages, cut along the install components:
#   libdvkelvanesvcint1     runtime      the shared library
#   libdvkelvanesvcint-dev  development  headers, the unversioned link, CMake package, .pc
#   dvkelvanesvc            service      the storage service, its system units and account
#   dvkelvane               manager      the manager DvKelvane, /etc/dvkelvane/location
# Built by `cmake --workflow --preset package` into build/package/packages/, where
# DVK_DEBIAN_PACKAGES is on; lintian finds no error and no warning in them. Dependencies on
# other Debian packages come from dpkg-shlibdeps; those between these packages are pinned
# to the same version.
set(DVK_DEBIAN_MAINTAINER "DvKelvane maintainers <dvkelvane@example.org>" CACHE STRING
  "The Maintainer of the Debian packages and of their changelog entry: NAME <ADDRESS>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dvkelvane)
set(CPACK_PACKAGE_VENDOR "DvKelvane")
set(CPACK_PACKAGE_CONTACT "${DVK_DEBIAN_MAINTAINER}")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it above every package's own
# summary, the first line of its CPACK_COMPONENT_*_DESCRIPTION below.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development service manager)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE dvkelvane)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the manager's use of the library in the runtime package's tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${PROJECT_BINARY_DIR}/_CPack_Packages/Linux/DEB/dvkelvane-${PROJECT_VERSION}-Linux/runtime${CMAKE_INSTALL_FULL_LIBDIR})

set(dvk_debian_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(dvk_exact "(= ${dvk_debian_version})")
set(dvk_debian_dir ${PROJECT_SOURCE_DIR}/cmake/debian)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libdvkelvanesvcint${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# A shlibs file, so that programs built against the library depend on its package; the
# loader cache is rebuilt by the ldconfig trigger (the ldconfig calls that CPack adds go
# again after the build: cmake/debian/drop-ldconfig-calls.cmake).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${dvk_debian_dir}/libdvkelvanesvcint/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${dvk_debian_dir}/drop-ldconfig-calls.cmake)
string(CONCAT CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Client library of the DvKelvane storage service\n"
  "DvKelvaneSvcInt hands programs an object through which they use the local\n"
  "storage service DvKelvaneSvc: products, assets, update details and any\n"
  "collection of JSON documents.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libdvkelvanesvcint-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libdvkelvanesvcint${PROJECT_VERSION_MAJOR} ${dvk_exact}")
string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Client library of the DvKelvane storage service (development files)\n"
  "The public header DvKelvaneSvcInt.h, the version header, the CMake package\n"
  "DvKelvaneSvcInt (target DvKelvane::DvKelvaneSvcInt) and DvKelvaneSvcInt.pc.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME dvkelvanesvc)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION database)
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "systemd-sysusers")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
    ${dvk_debian_dir}/dvkelvanesvc/postinst
    ${dvk_debian_dir}/dvkelvanesvc/prerm
    ${dvk_debian_dir}/dvkelvanesvc/postrm)
string(CONCAT CPACK_COMPONENT_SERVICE_DESCRIPTION
  "Storage service of DvKelvane: JSON collections on SQLite (SDS-V1)\n"
  "DvKelvaneSvc keeps named collections of JSON documents in one SQLite\n"
  "database and answers the client library on the machine's abstract socket.\n"
  "systemd starts it on the first connection, as the system account dvkelvane,\n"
  "with its store in /var/lib/dvkelvane.")

set(CPACK_DEBIAN_MANAGER_PACKAGE_NAME dvkelvane)
set(CPACK_DEBIAN_MANAGER_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_MANAGER_PACKAGE_DEPENDS "libdvkelvanesvcint${PROJECT_VERSION_MAJOR} ${dvk_exact}")
set(CPACK_DEBIAN_MANAGER_PACKAGE_CONTROL_EXTRA ${dvk_debian_dir}/dvkelvane/conffiles)
string(CONCAT CPACK_COMPONENT_MANAGER_DESCRIPTION
  "Command line and web page of the DvKelvane storage service\n"
  "DvKelvane lists, adds and removes products, assets and items through the\n"
  "client library, on the command line or on a local web page (DvKelvane ui).")

include(cmake/DvkDebianDocs.cmake)
dvk_debian_package_docs(runtime ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME}
  "the shared library libDvKelvaneSvcInt")
dvk_debian_package_docs(development ${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME}
  "the headers and the build files of the library libDvKelvaneSvcInt")
# The library's reference documents (DvkPackageConfig.cmake) go with the development files.
get_property(dvk_reference_docs GLOBAL PROPERTY DVK_REFERENCE_DOCS)
install(FILES ${dvk_reference_docs}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME}
  COMPONENT development)
dvk_debian_package_docs(service ${CPACK_DEBIAN_SERVICE_PACKAGE_NAME}
  "the storage service DvKelvaneSvc" cli11)
dvk_debian_package_docs(manager ${CPACK_DEBIAN_MANAGER_PACKAGE_NAME}
  "the manager DvKelvane" cli11 cpp-httplib)

# The manager's folder, which the library's LaunchManager reads from this file (the path is
# the library's own): `DvKelvane launch` works once the package is installed.
if(DVK_DEBIAN_PACKAGES AND TARGET DvKelvane)
  file(WRITE ${dvk_docs_dir}/location "${CMAKE_INSTALL_FULL_BINDIR}\n")
  install(FILES ${dvk_docs_dir}/location DESTINATION /etc/dvkelvane COMPONENT manager)
endif()

include(CPack)
