# What each Debian package carries in /usr/share/doc/PACKAGE besides its files: the
# machine-readable copyright file (the project's licence from LICENSE, and the licences of
# what the package holds of other projects), changelog.Debian.gz (its one entry dated as
# the release is in CHANGELOG.md) and the project's CHANGELOG.md as changelog.gz; and in
# /usr/share/lintian/overrides the one lintian tag that does not apply to them.
#
#   dvk_debian_package_docs(COMPONENT PACKAGE CONTENTS [BUNDLED...])
#     CONTENTS   what the package holds, for the copyright file's comment
#     BUNDLED    names of the files in cmake/debian/copyright/ for the code of other
#                projects built into the package (cli11, cpp-httplib)
# Installed only when DVK_DEBIAN_PACKAGES is on; other installs carry LICENSE and
# CHANGELOG.md in their documentation folder (DvkPackageConfig.cmake).

# The changelog entry's source package and version are the packages' (DvkDebianPackages.cmake).
set(DVK_DEBIAN_SOURCE ${CPACK_DEBIAN_PACKAGE_SOURCE})
set(DVK_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(dvk_docs_dir ${PROJECT_BINARY_DIR}/debian-docs)
file(GLOB dvk_copyright_parts ${PROJECT_SOURCE_DIR}/cmake/debian/copyright/*)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${dvk_copyright_parts})

# The licence's holder and text, from LICENSE: its "Copyright (c)" line, and the text from
# "Permission" on as a copyright file's license paragraph (lines indented, blanks as " .").
file(READ ${PROJECT_SOURCE_DIR}/LICENSE dvk_licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" dvk_match "${dvk_licence}")
set(DVK_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
string(FIND "${dvk_licence}" "Permission is hereby granted" dvk_at)
string(SUBSTRING "${dvk_licence}" ${dvk_at} -1 dvk_licence)
string(STRIP "${dvk_licence}" dvk_licence)
string(REGEX REPLACE "\n\n" "\n.\n" dvk_licence "${dvk_licence}")
string(REGEX REPLACE "\n" "\n " dvk_licence "${dvk_licence}")
set(DVK_LICENSE_PARAGRAPH "License: Expat\n ${dvk_licence}\n")

# The release date of this version in CHANGELOG.md, as the changelog entry writes it.
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md dvk_changelog)
string(REGEX MATCH "\n## \\[${PROJECT_VERSION}\\] - ([0-9-]+)" dvk_match "${dvk_changelog}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## [${PROJECT_VERSION}] - DATE\"")
endif()
execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1} 00:00:00"
  OUTPUT_VARIABLE DVK_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# gzip -9n, as Debian compresses its documents: the same bytes on every build.
function(dvk_gzip input output)
  execute_process(COMMAND gzip -9nc ${input} OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

function(dvk_debian_package_docs component package contents)
  if(NOT DVK_DEBIAN_PACKAGES)
    return()
  endif()
  set(dir ${dvk_docs_dir}/${package})
  set(DVK_PACKAGE_CONTENTS "The package ${package}: ${contents}.")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright/header.in ${dir}/copyright @ONLY)
  foreach(bundled IN LISTS ARGN)
    file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/copyright/${bundled} text)
    file(APPEND ${dir}/copyright "\n${text}")
  endforeach()
  file(APPEND ${dir}/copyright "\n${DVK_LICENSE_PARAGRAPH}")
  set(DVK_DEBIAN_MAINTAINER "${DVK_DEBIAN_MAINTAINER}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${dir}/changelog.Debian @ONLY)
  dvk_gzip(${dir}/changelog.Debian ${dir}/changelog.Debian.gz)
  dvk_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${dir}/changelog.gz)
  install(FILES ${dir}/copyright ${dir}/changelog.Debian.gz ${dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
    COMPONENT ${component})
endfunction()
