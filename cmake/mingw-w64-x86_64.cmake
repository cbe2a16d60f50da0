# Cross-building the Windows stub (sfxstub.exe) on Linux with mingw-w64,
# for x86-64 (the 32-bit one: mingw-w64-i686.cmake).
#
#   cmake -S . -B build/Windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DSFX_NATIVE_TOOLS=build/Release
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SFX_MINGW_TARGET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
