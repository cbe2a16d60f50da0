# What the mingw-w64 toolchain files share (mingw-w64-x86_64.cmake,
# mingw-w64-i686.cmake), for the target whose triplet SFX_MINGW_TARGET
# names. The -posix compilers are the ones whose C++ library has std::mutex
# and std::thread. The runtime is linked statically, so that the program
# needs nothing but Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${SFX_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SFX_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${SFX_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SFX_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(ZLIB_USE_STATIC_LIBS ON)  # the tests link zlib; no zlib1.dll beside them
