# For the cross build for Windows: what `cmake --install` adds to the package that
# scripts/package-windows.sh zips: the MinGW runtime DLLs beside the binaries, the text
# on installing it and building a caller, and the licences (cmake/WindowsLicenses.cmake).
install(FILES ${DVK_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/INSTALL.txt.in
  ${PROJECT_BINARY_DIR}/package/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/package/INSTALL.txt DESTINATION . COMPONENT runtime)


include(${PROJECT_SOURCE_DIR}/cmake/WindowsLicenses.cmake)
