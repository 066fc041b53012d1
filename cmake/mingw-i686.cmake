# Cross build for 32-bit Windows with Debian's MinGW-w64 (posix threading model).
# Executables and the DLL link the GCC, C++ and winpthread runtimes dynamically
# (libgcc_s_dw2-1.dll, libstdc++-6.dll, libwinpthread-1.dll): with this toolchain's DWARF-2
# unwinding, a module that carries a static copy of libgcc cannot unwind through another
# module's frames, so an exception thrown in the DLL would end its caller's process instead
# of reaching the caller's catch. cmake/MingwRuntime.cmake puts the runtime DLLs beside the
# binaries of the build and into the installed package.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(DVK_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${DVK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DVK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DVK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${DVK_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${DVK_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# Headers and libraries come from the MinGW sysroot and the cross-built prefixes listed in
# CMAKE_FIND_ROOT_PATH (the win32 preset adds the prefix of build-windows-deps.sh);
# programs run during the build come from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${DVK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under Wine; ctest and gtest_discover_tests use this.
find_program(DVK_WINE wine)
if(DVK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DVK_WINE})
endif()
