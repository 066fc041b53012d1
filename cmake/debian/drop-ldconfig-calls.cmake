# Run by CPack after it built the Debian packages (CPACK_POST_BUILD_SCRIPTS). CPack gives a
# package that holds a shared library a postinst and a postrm that call ldconfig, and offers
# no way to leave them out; the runtime package has the ldconfig trigger instead, so this
# takes the two scripts out of it again. It fails if they ever hold more than that call.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${deb}" NAME)
  if(NOT name MATCHES "^${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME}_")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(NOT EXISTS "${path}")
      continue()
    endif()
    file(STRINGS "${path}" lines)
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^(#.*|set -e|ldconfig|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|fi|[ \t]*ldconfig|)$")
        message(FATAL_ERROR "${name}: ${script} does more than call ldconfig: ${line}")
      endif()
    endforeach()
    file(REMOVE "${path}")
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
